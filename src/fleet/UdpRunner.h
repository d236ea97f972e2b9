#pragma once
// The LAN side of the tool: many clocks at once from one UDP socket on one local port. Each
// target runs its requests in turn; an exchange ends when its reply arrives (replies are matched
// to targets by their source address and port) or at the time-out. Qt event loop, links'
// UDP transport.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fleet/Exchange.h"
#include "links/UdpTransport.h"

namespace fleet {

struct Endpoint {
    std::uint32_t ipv4 = 0;  // host byte order
    std::uint16_t port = 0;
};

struct RunSettings {
    int timeoutMs = 500;
    int retries = 0;
    // Exchanges in flight at most. With a rate, at least as many as the rate starts within a
    // time-out (and its retries), so that targets that never answer do not hold the rate down.
    int parallel = 256;
    double rate = 0;  // targets started per second, 0: no limit
};

class UdpRunner {
  public:
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    UdpRunner(links::UdpTransport& transport, RunSettings settings);
    ~UdpRunner();
    Progress progress;
    // Told of each target as it ends, with its judgement.
    std::function<void(std::size_t target, const Judgement& judgement)> finished;
    // Told of each datagram passed over, as no reply to any request in flight (late, a second
    // copy, the reply to an earlier run or to another request, from no target), and why.
    std::function<void(const links::Datagram& datagram, const std::string& why)> passedOver;
    // Whether a reply judged ok for a target is only a copy of an answer it gave before (the
    // read before a write, arriving again while its read-back is awaited): passed over, the wait
    // goes on; taken only when nothing else came by the time-out (the clock holds those values).
    std::function<bool(std::size_t target, const Judgement& judgement)> earlierCopy;

    // Runs the requests at every endpoint; one judgement per endpoint: the first that was not
    // Ok, or the last one. A target the run did not reach is NotStarted.
    std::vector<Judgement> Run(const std::vector<Endpoint>& endpoints,
                               const std::vector<Request>& requests);
    // One request of its own for each endpoint (requests[i] to endpoints[i]), such as a
    // write-all built from what that clock held.
    std::vector<Judgement> RunEach(const std::vector<Endpoint>& endpoints,
                                   const std::vector<Request>& requests);

    // The first Ctrl-C: nothing new is sent (no further target, request or retry); the exchanges
    // in flight end with their reply or time-out, then Run returns. A target stopped between
    // its requests is Interrupted.
    void Stop();
    // The second: Run returns at once; an exchange in flight is Unknown.
    void StopNow();
    // The exchanges in flight now.
    std::size_t InFlight() const { return inFlight_.size(); }

  private:
    using Clock = std::chrono::steady_clock;
    // Kept for every target of the run (a million of them, for a large scan): small.
    struct Job {
        Clock::time_point deadline;
        std::uint32_t step = 0;
        int attempts = 0;
        // Datagrams from the target passed over while this step waited (the last one's why in
        // lastStray_).
        int strays = 0;
    };

    // The frames of the requests made and the run started: all requests at every endpoint, or
    // (perTarget) requests[i] at endpoints[i].
    std::vector<Judgement> Start(const std::vector<Endpoint>& endpoints,
                                 const std::vector<Request>& requests, bool perTarget);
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
    std::unordered_map<std::size_t, std::string> lastStray_;  // by job, while it waits
    std::unordered_map<std::size_t, Judgement> copies_;       // earlierCopy's, by job
    std::vector<Judgement> results_;
    std::unordered_map<std::uint64_t, std::size_t> inFlight_;
    std::size_t next_ = 0;
    std::size_t done_ = 0;
    std::size_t window_ = 0;
    // The rate: targets started since the pacing began, and when it began. A send that could not
    // go out in time (in-flight limit, a busy loop) is made up later, never thrown away.
    std::size_t started_ = 0;
    Clock::time_point paceStart_;
    bool stopping_ = false;
    std::vector<char> sent_;  // per target: a request of it went out
    // The deadlines in the order they were set (every send waits the same time-out, so the
    // earliest is always first); an entry whose target has since ended or sent again is stale.
    std::deque<std::pair<Clock::time_point, std::size_t>> deadlines_;
    bool startPosted_ = false;
    std::function<void()> quit_;
};

}  // namespace fleet
