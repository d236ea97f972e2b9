#pragma once
// A clock on a serial line for tests: a pseudo-terminal pair whose slave the program opens by
// its path, as it would open a serial device, and whose master end the peer holds in raw mode
// and answers from a thread of its own, so that it answers while the test's thread is blocked in
// a serial reply wait.
//
// The peer cuts what arrives into frames, each up to and including its end byte FF, and the
// simulated clock (ClockModel, serial link) answers each frame as it comes (there are no
// passwords on this line):
// - read-all (A0 30 30 41 FF): twelve frames A0 30 30 letter value FF, 140 bytes
//   (BuildSerialReadAllReply of Params(), or the reply given to SetReadAllReply);
// - set defaults ('R'): G M C S go back to their initial values, and the answer is their four
//   frames, 68 bytes;
// - a single save or a password change: the frame echoed with A0 as its first byte; a value in
//   it is taken into Params() where the clock understands it;
// - anything else (no command the clock knows): no answer.
// Answers queue up on the line in order until the program reads them, so the twelve frames of a
// serial write-all, sent back to back, find all twelve answers waiting when the program reads.

#include <cstddef>
#include <string>
#include <vector>

#include "support/ClockPeerBase.h"

namespace testsupport {

class PtyClockPeer : public ClockPeerBase {
  public:
    enum class Behaviour {
        Normal,      // the answer
        Silent,      // no answer
        SplitReply,  // the answer in two writes, SplitGapMs (300 ms) apart
        ClosePeer,   // at the next frame the line goes away: both ends held by the peer close
        Garbage,     // the answer with every start byte A0 replaced by '?' (3F)
    };

    // Opens the pair, slave and master in raw mode, the slave at 9600 bit/s. Throws
    // std::system_error when that fails.
    PtyClockPeer();
    ~PtyClockPeer();
    PtyClockPeer(const PtyClockPeer&) = delete;
    PtyClockPeer& operator=(const PtyClockPeer&) = delete;

    // The slave device, such as /dev/pts/7.
    std::string SlavePath() const { return slavePath_; }

    // Misbehaviour and its settings; may change while the peer runs.
    void SetBehaviour(Behaviour behaviour);
    Behaviour GetBehaviour() const;
    void SetSplitGapMs(int ms);
    // Bytes of the first write of a split answer; 0 (the start): half of the answer.
    void SetSplitAt(std::size_t bytes);
    // Whether ClosePeer has closed the line.
    bool Closed() const;
    // Every answer ms late, counted from its frame (0: at once); as the simulator's --delay.
    void SetReplyDelayMs(int ms);
    // Noise on the line: noise written every everyMs, beginning with the next frame received,
    // whatever the program sends (every 0: none). Noise should hold no start byte A0 and no end
    // byte FF.
    void SetNoise(int everyMs, Bytes noise);

    // Every frame received, in order, each with its end byte.
    std::vector<Bytes> Frames() const;
    std::size_t FrameCount() const;
    // Blocks the calling thread until n frames have come in all, or timeoutMs pass.
    bool WaitForFrames(std::size_t n, int timeoutMs = 3000) const;
    void ClearFrames();

  private:
    bool OnReadable();
    // Returns false when the frame closed the line.
    bool OnFrame(const Bytes& frame);
    void CloseLine();
    // Writes later than every write queued before, so that the line keeps the order.
    void WriteAt(detail::PeerLoop::Clock::time_point due, Bytes bytes);
    void Flush();
    void WriteNoise(int round);

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    ntpsim::SerialFramer framer_;                    // keeps the bytes of a frame not yet ended
    Bytes output_;                                   // bytes the line has not yet taken
    bool flushQueued_ = false;                       // a retry of Flush() is queued
    detail::PeerLoop::Clock::time_point lastWrite_;  // when the last queued write is due

    Behaviour behaviour_ = Behaviour::Normal;
    int splitGapMs_ = 300;
    std::size_t splitAt_ = 0;
    int replyDelayMs_ = 0;
    int noiseEveryMs_ = 0;
    Bytes noise_;
    int noiseRound_ = 0;     // a new SetNoise ends the rounds of the one before
    int noiseRunning_ = -1;  // the round being written (on the loop's thread)
    bool closed_ = false;
    std::vector<Bytes> frames_;
};

}  // namespace testsupport
