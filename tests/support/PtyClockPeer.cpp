/*
 * Plays the clock's end of a serial line on a pseudo-terminal, so that a program can open the
 * slave path like a device. Bytes read from the master are cut into frames. Each frame is
 * recorded, answered according to the current behaviour and turned into timed writes, which pass
 * through one output buffer. The reading, timers and writes run as callbacks of loop_, while tests
 * change settings and look at frames from their own thread. mutex_ guards what both sides use; the
 * output buffer and write times belong to the loop's callbacks and are used without it.
 */
#include "support/PtyClockPeer.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "ReplyPlan.h"

namespace testsupport {

namespace {

constexpr auto kRetry = std::chrono::milliseconds(5);

void MakeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return;
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

PtyClockPeer::PtyClockPeer() : ClockPeerBase(ntpsim::SimLink::Serial) {
    termios raw{};
    ::cfmakeraw(&raw);
    // A line speed, as a serial device has one (a zeroed record would be speed 0, hang-up).
    ::cfsetspeed(&raw, B9600);
    // cfmakeraw does not turn the receiver on, so CREAD is set here; CLOCAL makes the line ignore
    // modem control signals.
    raw.c_cflag |= CREAD | CLOCAL;
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "openpty");
    }
    slavePath_ = name;
    MakeRaw(master_);
    // The peer keeps its own slave descriptor, so that the master sees no hang-up while the
    // program has the device closed.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Started last, because OnReadable may run at once and needs the descriptors set up.
    loop_.Start(master_, [this] { return OnReadable(); });
}

PtyClockPeer::~PtyClockPeer() {
    // The loop must stop before the descriptors close, or a callback could still read or write
    // them.
    loop_.Stop();
    CloseLine();
}

void PtyClockPeer::SetBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
}

PtyClockPeer::Behaviour PtyClockPeer::GetBehaviour() const {
    std::lock_guard lock(mutex_);
    return behaviour_;
}

void PtyClockPeer::SetSplitGapMs(int ms) {
    std::lock_guard lock(mutex_);
    splitGapMs_ = ms;
}

void PtyClockPeer::SetSplitAt(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    splitAt_ = bytes;
}

bool PtyClockPeer::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void PtyClockPeer::SetReplyDelayMs(int ms) {
    std::lock_guard lock(mutex_);
    replyDelayMs_ = ms;
}

void PtyClockPeer::SetNoise(int everyMs, Bytes noise) {
    std::lock_guard lock(mutex_);
    noiseEveryMs_ = everyMs;
    noise_ = std::move(noise);
    // A new round ends the noise chain of an earlier call: its next WriteNoise finds another
    // number and does not queue itself again.
    ++noiseRound_;
}

// On the loop's thread: one piece of noise, and the next one everyMs later.
void PtyClockPeer::WriteNoise(int round) {
    int everyMs;
    {
        std::lock_guard lock(mutex_);
        if (round != noiseRound_ || noiseEveryMs_ <= 0) return;
        everyMs = noiseEveryMs_;
        output_.insert(output_.end(), noise_.begin(), noise_.end());
    }
    Flush();
    loop_.At(detail::PeerLoop::Clock::now() + std::chrono::milliseconds(everyMs),
             [this, round] { WriteNoise(round); });
}

std::vector<Bytes> PtyClockPeer::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::size_t PtyClockPeer::FrameCount() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

bool PtyClockPeer::WaitForFrames(std::size_t n, int timeoutMs) const {
    // Frames already held when the call starts count too, back to the last ClearFrames.
    return WaitFor([&] { return frames_.size() >= n; }, timeoutMs);
}

void PtyClockPeer::ClearFrames() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

bool PtyClockPeer::OnReadable() {
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    // Nothing to read now (EAGAIN) or a hang-up that the held slave rules out: keep watching.
    if (n <= 0) return true;
    // One read may bring several frames. If one of them closes the line, those after it are
    // neither recorded nor answered.
    for (const Bytes& frame : framer_.Feed({buffer, static_cast<std::size_t>(n)})) {
        if (!OnFrame(frame)) return false;
    }
    return true;
}

bool PtyClockPeer::OnFrame(const Bytes& frame) {
    Behaviour behaviour;
    int gapMs;
    std::size_t splitAt;
    int delayMs;
    {
        // The settings are copied together with recording the frame, so a change made later
        // affects only later frames.
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
        NotifyReceived();
        behaviour = behaviour_;
        gapMs = splitGapMs_;
        splitAt = splitAt_;
        delayMs = replyDelayMs_;
        // Noise begins with the first frame after SetNoise, and once per round: further frames
        // find both numbers equal.
        if (noiseEveryMs_ > 0 && noiseRunning_ != noiseRound_) {
            noiseRunning_ = noiseRound_;
            loop_.At(detail::PeerLoop::Clock::now(),
                     [this, round = noiseRound_] { WriteNoise(round); });
        }
    }
    if (behaviour == Behaviour::ClosePeer) {
        CloseLine();
        return false;
    }
    Bytes answer = Answer(frame);
    // The misbehaviours that the simulator has too go through its reply plan; Garbage is the
    // peer's own.
    ntpsim::Misbehaviour plan;
    plan.delayMs = delayMs;
    switch (behaviour) {
        case Behaviour::Silent:
            plan.silent = true;
            break;
        case Behaviour::SplitReply:
            plan.splitMs = gapMs;
            plan.splitAt = splitAt;
            break;
        case Behaviour::Garbage:
            // Only the start bytes change, so length and end bytes stay: A0 30 30 5A 2B 30 35 FF
            // goes out as 3F 30 30 5A 2B 30 35 FF.
            std::replace(answer.begin(), answer.end(), ntp::kReplyStartByte, std::uint8_t{'?'});
            break;
        case Behaviour::Normal:
        case Behaviour::ClosePeer:
            break;
    }
    const auto now = detail::PeerLoop::Clock::now();
    for (ntpsim::ReplyPart& part : ntpsim::PlanReply(answer, plan, false)) {
        WriteAt(now + std::chrono::milliseconds(part.delayMs), std::move(part.bytes));
    }
    return true;
}

void PtyClockPeer::CloseLine() {
    {
        // Before the hang-up, so that a test that sees it finds Closed() true.
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    // With -1 a second call, from the destructor after ClosePeer, closes nothing, and Flush stops
    // writing.
    master_ = slave_ = -1;
}

void PtyClockPeer::WriteAt(detail::PeerLoop::Clock::time_point due, Bytes bytes) {
    // Due times never go backwards, so an answer cannot slip between the parts of an earlier one.
    // If a second part is due at 350 ms and the next answer at 110 ms, that answer moves to 350
    // ms.
    lastWrite_ = std::max(lastWrite_, due);
    loop_.At(lastWrite_, [this, bytes = std::move(bytes)] {
        output_.insert(output_.end(), bytes.begin(), bytes.end());
        Flush();
    });
}

void PtyClockPeer::Flush() {
    while (!output_.empty() && master_ >= 0) {
        const ssize_t n = ::write(master_, output_.data(), output_.size());
        if (n > 0) {
            // A write may take only part: of 140 bytes with 100 taken, 40 stay for the next turn.
            output_.erase(output_.begin(), output_.begin() + n);
        } else if (n < 0 && errno == EAGAIN) {
            // The line is full until the program reads: try again shortly.
            if (!flushQueued_) {
                // One retry at a time is enough, as it sends whatever has been added to output_
                // meanwhile.
                flushQueued_ = true;
                loop_.At(detail::PeerLoop::Clock::now() + kRetry, [this] {
                    flushQueued_ = false;
                    Flush();
                });
            }
            return;
        } else if (n < 0 && errno != EINTR) {
            // Any other error drops the waiting bytes, which also ends the loop; EINTR simply
            // writes again.
            output_.clear();
        }
    }
}

}  // namespace testsupport
