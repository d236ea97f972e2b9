#pragma once
// Datagrams that no clock sends, for the fault tests: a sender on a loopback address of its own
// (a stray packet from the same address as the clock, or from another one), and a flood from
// several loopback addresses on a thread of its own, bounded in count.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ClockParams.h"

namespace faulttest {

using testsupport::Bytes;

inline sockaddr_in LoopbackAddress(const std::string& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        throw std::invalid_argument("not an IPv4 address: " + address);
    }
    return a;
}

// One UDP socket bound to address (any free port), sending to 127.0.0.1.
class DatagramSender {
  public:
    explicit DatagramSender(const std::string& address) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in local = LoopbackAddress(address, 0);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            throw std::runtime_error("cannot bind a UDP socket on " + address);
        }
    }
    ~DatagramSender() {
        if (fd_ >= 0) ::close(fd_);
    }
    DatagramSender(const DatagramSender&) = delete;
    DatagramSender& operator=(const DatagramSender&) = delete;

    // The datagram as one send; false when the system refused it.
    bool Send(std::uint16_t port, const Bytes& bytes, const std::string& to = "127.0.0.1") const {
        const sockaddr_in remote = LoopbackAddress(to, port);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0,
                        reinterpret_cast<const sockaddr*>(&remote),
                        sizeof remote) == static_cast<ssize_t>(bytes.size());
    }

  private:
    int fd_ = -1;
};

// Sends the payloads in turn, each from the next of the addresses, to 127.0.0.1:port, with gap
// between two sends (zero: as fast as the system takes them), until Stop() or maxCount sends.
class DatagramFlood {
  public:
    DatagramFlood(const std::vector<std::string>& from, std::uint16_t port,
                  std::vector<Bytes> payloads, std::size_t maxCount, std::chrono::microseconds gap)
        : port_(port), payloads_(std::move(payloads)), maxCount_(maxCount), gap_(gap) {
        for (const std::string& address : from) {
            senders_.push_back(std::make_unique<DatagramSender>(address));
        }
    }
    ~DatagramFlood() { Stop(); }
    DatagramFlood(const DatagramFlood&) = delete;
    DatagramFlood& operator=(const DatagramFlood&) = delete;

    void Start() {
        thread_ = std::thread([this] {
            for (std::size_t i = 0; i < maxCount_ && !stop_; ++i) {
                senders_[i % senders_.size()]->Send(port_, payloads_[i % payloads_.size()]);
                sent_ = i + 1;
                if (gap_.count() > 0) std::this_thread::sleep_for(gap_);
            }
            done_ = true;
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::size_t Sent() const { return sent_; }
    // Whether it still sends: neither stopped nor at its count.
    bool Running() const { return thread_.joinable() && !done_; }

  private:
    std::vector<std::unique_ptr<DatagramSender>> senders_;
    std::uint16_t port_;
    std::vector<Bytes> payloads_;
    std::size_t maxCount_;
    std::chrono::microseconds gap_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

}  // namespace faulttest
