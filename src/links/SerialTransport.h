#pragma once
// The serial port under the serial link, behind a small interface. It carries what the program
// sets and reads of the port: the open device (in place of a port handle), its line settings and
// time-outs, the record of the last write, and blocking reads bounded by the time-outs.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "protocol/Evaluation.h"
#include "protocol/ExchangeState.h"

namespace links {

class SerialTransport {
  public:
    virtual ~SerialTransport() = default;

    // Received bytes a real port holds while nobody reads them, as a serial driver's input
    // queue: bytes past it wait in the system (and a real line drops them).
    static constexpr qsizetype kInputQueueBytes = 4096;

    // Opens the device for exclusive use (no sharing), leaving its line settings as they are;
    // false when it cannot be opened.
    virtual bool Open(const QString& name) = 0;
    // Closes the device; it keeps the settings it holds (none are put back).
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Why the port is not open, as the system's error number (errno): why the last Open failed,
    // or ENODEV once the port has closed itself because its device went away; 0 when it did not
    // fail or the reason is not known. SerialOpenError.h explains it.
    virtual int OpenErrorCode() const { return 0; }

    // The port's current line settings; false when there is no port or they cannot be read.
    virtual bool GetState(ntp::SerialLineSettings& settings) = 0;
    // Applies line settings; false when the port refuses any of them.
    virtual bool SetState(const ntp::SerialLineSettings& settings) = 0;
    virtual bool GetTimeouts(ntp::SerialTimeouts& timeouts) = 0;
    virtual bool SetTimeouts(const ntp::SerialTimeouts& timeouts) = 0;

    // Returns when every write started before has gone out (bounded by the write time-outs).
    virtual void Flush() = 0;
    // Drops received bytes that nobody has read.
    virtual void DiscardInput() = 0;
    // Writes the bytes to the device (they are on their way when this returns; the line takes
    // its time); true when the port accepted them.
    virtual bool StartWrite(const std::uint8_t* data, std::size_t count) = 0;
    // The last write, without waiting: completed or not, and the bytes it wrote.
    virtual ntp::SerialWriteResult LastWrite() = 0;

    enum class WaitResult { DataArrived, TimedOut, Failed };
    // Waits at most ms for received bytes.
    virtual WaitResult WaitForData(int ms) = 0;

    struct ReadResult {
        bool accepted = false;    // false: the port refused the read
        std::size_t count = 0;    // bytes read into the buffer
        bool cycleEnded = false;  // the read had not finished when cycleMs ran out
    };
    // Reads up to max bytes into buffer from its start. The read finishes after max bytes,
    // after a silence longer than the read-interval time-out, or when the total read time-out
    // (multiplier × max + constant) has run out; it is given at most cycleMs for that.
    virtual ReadResult Read(std::uint8_t* buffer, std::size_t max, int cycleMs) = 0;

    // Called when the port has closed itself because its device went away.
    std::function<void()> onVanished;
};

// Used where the port's time-outs give no bound, so that no wait lasts for ever.
inline constexpr int kUnboundedWaitMs = 2000;

// How a wait for more of a reply ended, as ReadWithinCycle's wait step reports it.
enum class ReadWait {
    Readable,  // more bytes can be taken
    Silence,   // nothing arrived in the time given
    Failed,    // the port failed (its device gone): the read ends with what it has
};

// The read a transport's Read performs, on its open port: up to max bytes into buffer, until
// the buffer is full, the total read time-out (multiplier × max + constant) has run out, or,
// after the first byte, a silence longer than the read-interval time-out; at most cycleMs in
// all. take moves what has arrived into the buffer without waiting (at most room bytes; the
// count, or -1 when the port refuses the read). wait waits at most ms for more; anyRead says
// whether the read holds bytes already.
SerialTransport::ReadResult ReadWithinCycle(
    const ntp::SerialTimeouts& timeouts, std::uint8_t* buffer, std::size_t max, int cycleMs,
    const std::function<qint64(std::uint8_t* to, std::size_t room)>& take,
    const std::function<ReadWait(int ms, bool anyRead)>& wait);

// The real port of this system: on Unix the terminal device itself (PosixSerialTransport.h), on
// Windows QSerialPort (QtSerialTransport.h).
std::unique_ptr<SerialTransport> CreateSerialTransport();

}  // namespace links
