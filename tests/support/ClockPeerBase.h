#pragma once
// What the two clock peers share: the clock itself, the simulator's ClockModel, which answers
// every request as the simulated clock does; the settings a test changes while the peer runs; and
// the thread on which the peer answers.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "ClockModel.h"
#include "support/ClockParams.h"

namespace testsupport {

namespace detail {

// One thread that watches one file descriptor and runs timed actions. Everything it runs, the
// readable handler and the actions, runs on that thread, one at a time.
class PeerLoop {
  public:
    using Clock = std::chrono::steady_clock;

    PeerLoop();
    ~PeerLoop();
    PeerLoop(const PeerLoop&) = delete;
    PeerLoop& operator=(const PeerLoop&) = delete;

    // Starts the thread. onReadable runs whenever fd is readable; returning false stops the
    // watching of fd (the timed actions still run).
    void Start(int fd, std::function<bool()> onReadable);
    // Ends the thread; actions not yet due are dropped. Called by the destructor.
    void Stop();
    // Runs action on the loop's thread at due. Call it from the loop's thread only.
    void At(Clock::time_point due, std::function<void()> action);

  private:
    void Run();
    int PollTimeoutMs() const;
    void RunDueActions();

    int wake_[2] = {-1, -1};
    int fd_ = -1;
    std::function<bool()> onReadable_;
    std::multimap<Clock::time_point, std::function<void()>> actions_;
    std::thread thread_;
};

}  // namespace detail

class ClockPeerBase {
  public:
    // An answer of the test's own for a request, or nullopt for the clock's answer. The peer's
    // misbehaviour applies to it as to any answer; an empty answer is no answer. Runs on the
    // peer's thread.
    using CustomAnswer = std::function<std::optional<Bytes>(const Bytes& request)>;

    // The parameters the clock holds, working and non-volatile alike; Defaults() at start.
    // Accepted writes change them, set defaults puts G M C S back to their Defaults() values,
    // read-all reports them. SetParams takes each text as given, even one that a write could not
    // set.
    void SetParams(const ClockParams& params);
    ClockParams Params() const;
    // A read-all reply to send in place of the one built from the parameters.
    void SetReadAllReply(Bytes reply);
    void ResetReadAllReply();
    void SetCustomAnswer(CustomAnswer answer);

  protected:
    explicit ClockPeerBase(ntpsim::SimLink link);
    ~ClockPeerBase() = default;

    // On the peer's thread, with the mutex not held: the answer to one request (a datagram, or a
    // serial frame with its end byte), empty for none: the test's own answer if it gives one,
    // else the read-all reply set for a read-all, else the clock's answer.
    Bytes Answer(const Bytes& request);
    // Waits until pred() holds (evaluated with the mutex held) or timeoutMs pass.
    bool WaitFor(const std::function<bool()>& pred, int timeoutMs) const;
    // With the mutex held, after a new record: wakes WaitFor.
    void NotifyReceived() { received_.notify_all(); }

    mutable std::mutex mutex_;
    detail::PeerLoop loop_;
    ntpsim::ClockModel clock_;  // with the mutex held

  private:
    const ntpsim::SimLink link_;
    mutable std::condition_variable received_;
    std::optional<Bytes> readAllReply_;
    CustomAnswer customAnswer_;
};

}  // namespace testsupport
