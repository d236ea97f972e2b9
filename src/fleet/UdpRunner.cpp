#include "fleet/UdpRunner.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace fleet {

namespace {
// Sends made in one go before the event loop reads what has arrived, so that the socket's
// receive buffer never overflows while many replies come back.
constexpr int kBurst = 32;
constexpr int kTickMs = 5;
// Sends a stalled rate may make up (a tenth of a second at the rate, at least one burst): the
// loop stalls now and then for some milliseconds (a batch of time-outs, the system), and what
// it could not send then is sent after, so that the rate holds over the run.
constexpr double kCatchUpSeconds = 0.1;
}  // namespace

UdpRunner::UdpRunner(links::UdpTransport& transport, RunSettings settings)
    : transport_(transport), settings_(settings) {}

UdpRunner::~UdpRunner() {
    for (Bytes& frame : frames_) Wipe(frame);
}

std::vector<Judgement> UdpRunner::Run(const std::vector<Endpoint>& endpoints,
                                      const std::vector<Request>& requests) {
    return Start(endpoints, requests, false);
}

std::vector<Judgement> UdpRunner::RunEach(const std::vector<Endpoint>& endpoints,
                                          const std::vector<Request>& requests) {
    return Start(endpoints, requests, true);
}

std::vector<Judgement> UdpRunner::Start(const std::vector<Endpoint>& endpoints,
                                        const std::vector<Request>& requests, bool perTarget) {
    endpoints_ = &endpoints;
    requests_ = &requests;
    perTarget_ = perTarget;
    for (Bytes& frame : frames_) Wipe(frame);
    frames_.clear();
    for (const Request& r : requests) frames_.push_back(FrameBytes(r, ntp::Link::Lan));
    return Start();
}

std::vector<Judgement> UdpRunner::Start() {
    const std::vector<Endpoint>& endpoints = *endpoints_;
    jobs_.assign(endpoints.size(), Job{});
    lastStray_.clear();
    copies_.clear();
    results_.assign(endpoints.size(), Judgement{Outcome::NotStarted, "not started", {}});
    sent_.assign(endpoints.size(), 0);
    window_ = static_cast<std::size_t>(std::max(1, settings_.parallel));
    if (settings_.rate > 0) {
        const double perTimeOut =
            settings_.rate * settings_.timeoutMs / 1000.0 * (settings_.retries + 1);
        window_ = std::max(window_, static_cast<std::size_t>(std::ceil(perTimeOut)) + kBurst);
    }
    inFlight_.clear();
    inFlight_.reserve(std::min(window_, endpoints.size()) * 2);
    deadlines_.clear();
    next_ = 0;
    done_ = 0;
    started_ = 0;
    stopping_ = false;
    paceStart_ = Clock::now();
    if (endpoints.empty() || requests_->empty()) return std::move(results_);

    QEventLoop loop;
    quit_ = [&loop] { loop.quit(); };
    transport_.onDatagram = [this](const links::Datagram& d) { Arrived(d); };
    QTimer ticker;
    ticker.setInterval(kTickMs);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [this] {
        Expire();
        StartMore();
    });
    ticker.start();
    QTimer::singleShot(0, &loop, [this] { StartMore(); });
    loop.exec();
    transport_.onDatagram = nullptr;
    quit_ = nullptr;
    std::vector<Job>().swap(jobs_);
    return std::move(results_);
}

void UdpRunner::Stop() {
    if (stopping_ || !quit_) return;
    stopping_ = true;
    if (inFlight_.empty()) quit_();
}

void UdpRunner::StopNow() {
    stopping_ = true;
    std::vector<std::size_t> waiting;
    for (const auto& [key, job] : inFlight_) waiting.push_back(job);
    std::sort(waiting.begin(), waiting.end());
    for (const std::size_t job : waiting) {
        Finish(job,
               {Outcome::Unknown, RequestOf(job).Name() + ": sent, the answer not awaited", {}});
    }
    if (quit_) quit_();
}

void UdpRunner::StartMore() {
    startPosted_ = false;
    if (stopping_) return;
    std::size_t allowed = endpoints_->size();
    if (settings_.rate > 0) {
        const double seconds = std::chrono::duration<double>(Clock::now() - paceStart_).count();
        const auto due = static_cast<std::size_t>(seconds * settings_.rate) + 1;
        const auto catchUp =
            static_cast<std::size_t>(std::max<double>(kBurst, settings_.rate * kCatchUpSeconds));
        if (due > started_ + catchUp) {
            // Long stalled (the loop was busy, or the in-flight limit held): make up only a
            // little at once, and pace the rest from now.
            started_ = due - catchUp;
        }
        allowed = due - std::min(due, started_);
    }
    int burst = 0;
    while (next_ < endpoints_->size() && inFlight_.size() < window_ && burst < kBurst &&
           allowed > 0) {
        const std::size_t job = next_++;
        ++started_;
        --allowed;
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
    // The frame itself, not a copy: the frames are wiped when the run is over.
    transport_.Send(e.ipv4, e.port,
                    QByteArray::fromRawData(reinterpret_cast<const char*>(frame.data()),
                                            static_cast<qsizetype>(frame.size())));
    sent_[job] = 1;
    j.deadline = Clock::now() + std::chrono::milliseconds(settings_.timeoutMs);
    deadlines_.emplace_back(j.deadline, job);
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
        lastStray_[job] = std::move(why);
        return;
    }
    // A second copy of the reply to this target's previous request (the clock or the network
    // doubled it) is no reply to the request in flight: passed over, the wait goes on.
    if (judgement->outcome != Outcome::Ok && j.step > 0 && !perTarget_) {
        const std::optional<Judgement> previous = JudgeDatagram((*requests_)[j.step - 1], bytes);
        if (previous && previous->outcome == Outcome::Ok) return;
    }
    if (judgement->outcome == Outcome::Ok && earlierCopy && earlierCopy(job, *judgement)) {
        std::string copy = "the same as the earlier answer, not yet what was written";
        ++j.strays;
        if (passedOver) passedOver(datagram, copy);
        lastStray_[job] = std::move(copy);
        copies_.insert_or_assign(job, std::move(*judgement));
        return;
    }
    if (judgement->outcome == Outcome::Ok && j.step + 1 < Steps()) {
        results_[job] = std::move(*judgement);
        ++j.step;
        j.attempts = 0;
        j.strays = 0;
        lastStray_.erase(job);
        if (stopping_) {
            std::string taken;
            for (std::size_t s = 0; s < j.step; ++s) {
                taken += (s ? ", " : "") + (*requests_)[s].Name();
            }
            Finish(job, {Outcome::Interrupted,
                         "stopped after " + std::to_string(j.step) + " of " +
                             std::to_string(requests_->size()) + " requests (done: " + taken + ")",
                         {}});
            return;
        }
        Send(job);
        return;
    }
    Finish(job, std::move(*judgement));
    StartMore();
}

void UdpRunner::Expire() {
    const Clock::time_point now = Clock::now();
    std::vector<std::size_t> expired;
    while (!deadlines_.empty() && deadlines_.front().first <= now) {
        const auto [deadline, job] = deadlines_.front();
        deadlines_.pop_front();
        const Endpoint& e = (*endpoints_)[job];
        const auto it = inFlight_.find(Key(e.ipv4, e.port));
        if (it != inFlight_.end() && it->second == job && jobs_[job].deadline == deadline) {
            expired.push_back(job);
        }
    }
    std::sort(expired.begin(), expired.end());
    for (const std::size_t job : expired) {
        Job& j = jobs_[job];
        if (!stopping_ && j.attempts < settings_.retries && RequestOf(job).Repeatable()) {
            ++j.attempts;
            Send(job);
        } else if (const auto copy = copies_.find(job); copy != copies_.end()) {
            // Nothing but the earlier answer came: it is the clock's answer after all.
            Judgement held = std::move(copy->second);
            copies_.erase(copy);
            Finish(job, std::move(held));
        } else {
            std::string detail = RequestOf(job).Name() + ": no reply within " +
                                 std::to_string(settings_.timeoutMs) + " ms";
            if (j.strays > 0) {
                detail += " (" + std::to_string(j.strays) + " datagram" +
                          (j.strays > 1 ? "s" : "") + " passed over, the last: " + lastStray_[job] +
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
    if (jobs_[job].strays > 0) {
        lastStray_.erase(job);
        copies_.erase(job);
    }
    results_[job] = std::move(judgement);
    ++done_;
    if (finished) finished(job, results_[job]);
    if (progress) progress(done_, endpoints_->size());
    if (quit_ && (done_ == endpoints_->size() || (stopping_ && inFlight_.empty()))) quit_();
}

}  // namespace fleet
