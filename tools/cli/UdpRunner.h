#pragma once
// The LAN side of the tool: many clocks at once from one UDP socket on one local port. Each
// target runs its requests in turn; an exchange ends when its reply arrives (replies are matched
// to targets by their source address and port) or at the time-out. Qt event loop, links'
// UDP transport.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Exchange.h"
#include "links/UdpTransport.h"

namespace cli {

struct Endpoint {
    std::uint32_t ipv4 = 0;  // host byte order
    std::uint16_t port = 0;
};

struct RunSettings {
    int timeoutMs = 500;
    int retries = 0;
    int parallel = 256;
    double rate = 0;  // sends per second, 0: no limit
};

class UdpRunner {
  public:
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    UdpRunner(links::UdpTransport& transport, RunSettings settings);
    Progress progress;
    // Told of each datagram passed over, as no reply to any request in flight (late, a second
    // copy, the reply to an earlier run or to another request, from no target), and why.
    std::function<void(const links::Datagram& datagram, const std::string& why)> passedOver;

    // Runs the requests at every endpoint; one judgement per endpoint: the first that was not
    // Ok, or the last one.
    std::vector<Judgement> Run(const std::vector<Endpoint>& endpoints,
                               const std::vector<Request>& requests);
    // One request of its own for each endpoint (requests[i] to endpoints[i]), such as a
    // write-all built from what that clock held.
    std::vector<Judgement> RunEach(const std::vector<Endpoint>& endpoints,
                                   const std::vector<Request>& requests);

  private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        std::size_t step = 0;
        int attempts = 0;
        Clock::time_point deadline;
        // Datagrams from the target passed over while this step waited, and the last one's why.
        int strays = 0;
        std::string lastStray;
    };

    std::vector<Judgement> Start();
    const Request& RequestOf(std::size_t job) const {
        return perTarget_ ? (*requests_)[job] : (*requests_)[jobs_[job].step];
    }
    std::size_t Steps() const { return perTarget_ ? 1 : requests_->size(); }
    void StartMore();
    void Send(std::size_t job);
    void Arrived(const links::Datagram& datagram);
    void Expire();
    void Finish(std::size_t job, Judgement judgement);
    static std::uint64_t Key(std::uint32_t ipv4, std::uint16_t port) {
        return std::uint64_t{ipv4} << 16 | port;
    }

    links::UdpTransport& transport_;
    RunSettings settings_;
    const std::vector<Endpoint>* endpoints_ = nullptr;
    const std::vector<Request>* requests_ = nullptr;
    bool perTarget_ = false;
    std::vector<Bytes> frames_;  // by step, or by job when each has its own request
    std::vector<Job> jobs_;
    std::vector<Judgement> results_;
    std::unordered_map<std::uint64_t, std::size_t> inFlight_;
    std::size_t next_ = 0;
    std::size_t done_ = 0;
    double tokens_ = 0;
    Clock::time_point lastRefill_;
    bool startPosted_ = false;
    std::function<void()> quit_;
};

}  // namespace cli
