#include "UdpRunner.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace cli {

namespace {
// Sends made in one go before the event loop reads what has arrived, so that the socket's
// receive buffer never overflows while many replies come back.
constexpr int kBurst = 32;
constexpr int kTickMs = 5;
}  // namespace

UdpRunner::UdpRunner(links::UdpTransport& transport, RunSettings settings)
    : transport_(transport), settings_(settings) {}

std::vector<Judgement> UdpRunner::Run(const std::vector<Endpoint>& endpoints,
                                      const std::vector<Request>& requests) {
    endpoints_ = &endpoints;
    requests_ = &requests;
    perTarget_ = false;
    frames_.clear();
    for (const Request& r : requests) frames_.push_back(FrameBytes(r, ntp::Link::Lan));
    return Start();
}

std::vector<Judgement> UdpRunner::RunEach(const std::vector<Endpoint>& endpoints,
                                          const std::vector<Request>& requests) {
    endpoints_ = &endpoints;
    requests_ = &requests;
    perTarget_ = true;
    frames_.clear();
    for (const Request& r : requests) frames_.push_back(FrameBytes(r, ntp::Link::Lan));
    return Start();
}

std::vector<Judgement> UdpRunner::Start() {
    const std::vector<Endpoint>& endpoints = *endpoints_;
    jobs_.assign(endpoints.size(), Job{});
    results_.assign(endpoints.size(), Judgement{});
    inFlight_.clear();
    inFlight_.reserve(static_cast<std::size_t>(settings_.parallel) * 2);
    next_ = 0;
    done_ = 0;
    tokens_ = 1;
    lastRefill_ = Clock::now();
    if (endpoints.empty() || requests_->empty()) return results_;

    QEventLoop loop;
    quit_ = [&loop] { loop.quit(); };
    transport_.onDatagram = [this](const links::Datagram& d) { Arrived(d); };
    QTimer ticker;
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [this] {
        Expire();
        StartMore();
    });
    ticker.start();
    QTimer::singleShot(0, &loop, [this] { StartMore(); });
    loop.exec();
    transport_.onDatagram = nullptr;
    quit_ = nullptr;
    return results_;
}

void UdpRunner::StartMore() {
    startPosted_ = false;
    if (settings_.rate > 0) {
        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - lastRefill_).count();
        lastRefill_ = now;
        // At most a tick's worth of sends piles up while nothing could be sent.
        tokens_ = std::min(tokens_ + seconds * settings_.rate,
                           std::max(1.0, settings_.rate * kTickMs / 1000.0));
    }
    int burst = 0;
    while (next_ < endpoints_->size() &&
           inFlight_.size() < static_cast<std::size_t>(settings_.parallel) && burst < kBurst) {
        if (settings_.rate > 0) {
            if (tokens_ < 1) return;
            tokens_ -= 1;
        }
        const std::size_t job = next_++;
        const Endpoint& e = (*endpoints_)[job];
        if (!inFlight_.emplace(Key(e.ipv4, e.port), job).second) {
            // The same address twice: the earlier exchange's replies could not be told apart.
            Finish(job, {Outcome::BadReply, "the same address and port as another target", {}});
            continue;
        }
        Send(job);
        ++burst;
    }
    if (burst == kBurst && !startPosted_) {
        startPosted_ = true;
        QTimer::singleShot(0, [this] { StartMore(); });
    }
}

void UdpRunner::Send(std::size_t job) {
    Job& j = jobs_[job];
    const Endpoint& e = (*endpoints_)[job];
    const Bytes& frame = frames_[perTarget_ ? job : j.step];
    transport_.Send(e.ipv4, e.port,
                    QByteArray(reinterpret_cast<const char*>(frame.data()),
                               static_cast<qsizetype>(frame.size())));
    j.deadline = Clock::now() + std::chrono::milliseconds(settings_.timeoutMs);
}

void UdpRunner::Arrived(const links::Datagram& datagram) {
    const auto it = inFlight_.find(Key(datagram.senderIpv4, datagram.senderPort));
    const ByteView bytes(reinterpret_cast<const std::uint8_t*>(datagram.data.constData()),
                         static_cast<std::size_t>(datagram.data.size()));
    if (it == inFlight_.end()) {  // late, or from no target
        if (passedOver) passedOver(datagram, "from no target waiting for a reply");
        return;
    }
    const std::size_t job = it->second;
    Job& j = jobs_[job];
    std::string why;
    std::optional<Judgement> judgement = JudgeDatagram(RequestOf(job), bytes, &why);
    if (!judgement) {
        if (why.empty()) return;  // an empty datagram: no reply at all
        ++j.strays;
        if (passedOver) passedOver(datagram, why);
        j.lastStray = std::move(why);
        return;
    }
    // A second copy of the reply to this target's previous request (the clock or the network
    // doubled it) is no reply to the request in flight: passed over, the wait goes on.
    if (judgement->outcome != Outcome::Ok && j.step > 0 && !perTarget_) {
        const std::optional<Judgement> previous = JudgeDatagram((*requests_)[j.step - 1], bytes);
        if (previous && previous->outcome == Outcome::Ok) return;
    }
    if (judgement->outcome == Outcome::Ok && j.step + 1 < Steps()) {
        results_[job] = std::move(*judgement);
        ++j.step;
        j.attempts = 0;
        j.strays = 0;
        Send(job);
        return;
    }
    Finish(job, std::move(*judgement));
    StartMore();
}

void UdpRunner::Expire() {
    const Clock::time_point now = Clock::now();
    std::vector<std::size_t> expired;
    for (const auto& [key, job] : inFlight_) {
        if (jobs_[job].deadline <= now) expired.push_back(job);
    }
    std::sort(expired.begin(), expired.end());
    for (const std::size_t job : expired) {
        Job& j = jobs_[job];
        if (j.attempts < settings_.retries && RequestOf(job).Repeatable()) {
            ++j.attempts;
            Send(job);
        } else {
            std::string detail = RequestOf(job).Name() + ": no reply within " +
                                 std::to_string(settings_.timeoutMs) + " ms";
            if (j.strays > 0) {
                detail += " (" + std::to_string(j.strays) + " datagram" +
                          (j.strays > 1 ? "s" : "") + " passed over, the last: " + j.lastStray +
                          ")";
            }
            Finish(job, {Outcome::NoAnswer, std::move(detail), {}});
        }
    }
}

void UdpRunner::Finish(std::size_t job, Judgement judgement) {
    const Endpoint& e = (*endpoints_)[job];
    const auto it = inFlight_.find(Key(e.ipv4, e.port));
    if (it != inFlight_.end() && it->second == job) inFlight_.erase(it);
    results_[job] = std::move(judgement);
    ++done_;
    if (progress) progress(done_, endpoints_->size());
    if (done_ == endpoints_->size() && quit_) quit_();
}

}  // namespace cli
