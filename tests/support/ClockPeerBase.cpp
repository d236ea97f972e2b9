/*
 * Runs a clock peer's thread and works out its answers. The loop polls a wake pipe and one
 * descriptor, calls the readable handler, then runs the timed actions that are due, sleeping at
 * most until the next one. The base class keeps the simulated clock and the test's overrides under
 * one mutex, so a test can change them while the thread answers.
 */
#include "support/ClockPeerBase.h"

#include <poll.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace testsupport {

namespace detail {

PeerLoop::PeerLoop() {
    if (::pipe(wake_) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
}

PeerLoop::~PeerLoop() {
    Stop();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void PeerLoop::Start(int fd, std::function<bool()> onReadable) {
    // Both members are set before the thread exists, so Run() reads them without a lock.
    fd_ = fd;
    onReadable_ = std::move(onReadable);
    thread_ = std::thread([this] { Run(); });
}

void PeerLoop::Stop() {
    if (!thread_.joinable()) return;
    const char byte = 0;
    // The byte ends the poll in Run(). Without it the join below could wait forever, so an
    // interrupted write is repeated.
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void PeerLoop::At(Clock::time_point due, std::function<void()> action) {
    actions_.emplace(due, std::move(action));
}

void PeerLoop::Run() {
    for (;;) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
        const nfds_t count = fd_ >= 0 ? 2 : 1;
        if (::poll(fds, count, PollTimeoutMs()) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) return;
        // With fd_ at -1 the next round polls the wake pipe alone.
        if (count == 2 && fds[1].revents != 0 && !onReadable_()) fd_ = -1;
        RunDueActions();
    }
}

int PeerLoop::PollTimeoutMs() const {
    if (actions_.empty()) return -1;
    const auto left = actions_.begin()->first - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so that the loop does not wake early and spin.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void PeerLoop::RunDueActions() {
    while (!actions_.empty() && actions_.begin()->first <= Clock::now()) {
        // Taken out of the map before it runs: an action may call At(), and an earlier due time
        // would change what begin() refers to.
        const std::function<void()> action = std::move(actions_.begin()->second);
        actions_.erase(actions_.begin());
        action();
    }
}

}  // namespace detail

ClockPeerBase::ClockPeerBase(ntpsim::SimLink link) : link_(link) {
    // A peer checks no password until a test sets one.
    clock_.SetAcceptAnyPassword(true);
}

void ClockPeerBase::SetParams(const ClockParams& params) {
    std::lock_guard lock(mutex_);
    PutParams(clock_, params);
}

ClockParams ClockPeerBase::Params() const {
    std::lock_guard lock(mutex_);
    return ParamsOf(clock_);
}

void ClockPeerBase::SetReadAllReply(Bytes reply) {
    std::lock_guard lock(mutex_);
    readAllReply_ = std::move(reply);
}

void ClockPeerBase::ResetReadAllReply() {
    std::lock_guard lock(mutex_);
    readAllReply_.reset();
}

void ClockPeerBase::SetCustomAnswer(CustomAnswer answer) {
    std::lock_guard lock(mutex_);
    customAnswer_ = std::move(answer);
}

Bytes ClockPeerBase::Answer(const Bytes& request) {
    CustomAnswer custom;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the handler runs without the mutex and may itself call Params() or
        // SetParams(), which lock it.
        custom = customAnswer_;
    }
    if (custom) {
        if (std::optional<Bytes> answer = custom(request)) return *answer;
    }
    std::lock_guard lock(mutex_);
    if (readAllReply_ && ntpsim::ClockModel::IsReadAll(link_, request)) return *readAllReply_;
    return clock_.Respond(link_, request).reply;
}

bool ClockPeerBase::WaitFor(const std::function<bool()>& pred, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return received_.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

}  // namespace testsupport
