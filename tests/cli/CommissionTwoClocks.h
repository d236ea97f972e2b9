#pragma once
// Two clocks behind one address on loopback, as two new clocks plugged in at once are: for the
// commissioning tests of the tool and of the window.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "ClockModel.h"

namespace clitest {

// Several clocks behind one address, as two clocks plugged in at once are: each answers every
// request (the simulator's clock), the second delayMs after the first.
class TwoClocksAtOneAddress {
  public:
    TwoClocksAtOneAddress(const char* address, int delayMs, const std::string& password)
        : delayMs_(delayMs) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        for (ntpsim::ClockModel& clock : clocks_) clock.SetWritePassword(password);
        thread_ = std::thread([this] { Run(); });
    }
    ~TwoClocksAtOneAddress() {
        done_ = true;
        thread_.join();
        ::close(fd_);
    }
    quint16 Port() const { return port_; }
    // The requests that were not a read-all.
    int Writes() const { return writes_; }
    int Requests() const { return requests_; }

  private:
    void Run() {
        using Clock = std::chrono::steady_clock;
        std::multimap<Clock::time_point, std::pair<sockaddr_in, ntpsim::Bytes>> due;
        while (!done_) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 5);
            for (auto it = due.begin(); it != due.end() && it->first <= Clock::now();) {
                ::sendto(fd_, it->second.second.data(), it->second.second.size(), 0,
                         reinterpret_cast<const sockaddr*>(&it->second.first),
                         sizeof it->second.first);
                it = due.erase(it);
            }
            if (!(p.revents & POLLIN)) continue;
            ntpsim::Bytes request(2048);
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, request.data(), request.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            request.resize(static_cast<std::size_t>(n));
            ++requests_;
            if (!ntpsim::ClockModel::IsReadAll(ntpsim::SimLink::Udp, request)) ++writes_;
            for (int i = 0; i < 2; ++i) {
                const ntpsim::Answer answer = clocks_[i].Respond(ntpsim::SimLink::Udp, request);
                if (answer.reply.empty()) continue;
                due.emplace(Clock::now() + std::chrono::milliseconds(i * delayMs_),
                            std::make_pair(from, answer.reply));
            }
        }
    }

    int fd_ = -1;
    quint16 port_ = 0;
    int delayMs_;
    ntpsim::ClockModel clocks_[2];
    std::atomic<bool> done_{false};
    std::atomic<int> writes_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace clitest
