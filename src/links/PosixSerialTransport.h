#pragma once
// The serial port on a Unix terminal device, through the terminal interface itself: the device is
// opened without becoming the controlling terminal and without waiting for a carrier, its
// settings are read and written with tcgetattr/tcsetattr, reads never block (a socket notifier
// takes what arrives into a bounded input queue), and closing it puts nothing back, so that the
// device keeps the settings the operator confirmed, as the system keeps a terminal's settings
// after a close.
//
// Opening changes none of the device's settings. Applying line settings also puts the device in
// raw mode, which the program's own reads and writes need: every byte passes unchanged both ways
// (no line editing, echo, signals, flow-control characters, stripping of the eighth bit or
// translation of line ends). Hardware flow control and the modem-control bits other than
// CLOCAL stay as the device holds them.
//
// Measured on pseudo-terminals (stty -a -F before and after): the earlier QSerialPort transport
// cleared crtscts, ixon, icanon, isig, iexten and opost, set ignpar and VMIN 0 at open, and on
// close put back what it had found at open, undoing a confirmed speed. This one leaves stty -g
// identical across an open and a close, and a confirmed speed stays on the device after it.

#include <QByteArray>
#include <QSocketNotifier>
#include <memory>

#include "links/SerialTransport.h"

namespace links {

class PosixSerialTransport final : public SerialTransport {
  public:
    PosixSerialTransport();
    ~PosixSerialTransport() override;
    PosixSerialTransport(const PosixSerialTransport&) = delete;
    PosixSerialTransport& operator=(const PosixSerialTransport&) = delete;

    bool Open(const QString& name) override;
    void Close() override;
    bool IsOpen() const override;
    int OpenErrorCode() const override { return openError_; }
    bool GetState(ntp::SerialLineSettings& settings) override;
    bool SetState(const ntp::SerialLineSettings& settings) override;
    bool GetTimeouts(ntp::SerialTimeouts& timeouts) override;
    bool SetTimeouts(const ntp::SerialTimeouts& timeouts) override;
    void Flush() override;
    void DiscardInput() override;
    bool StartWrite(const std::uint8_t* data, std::size_t count) override;
    ntp::SerialWriteResult LastWrite() override;
    WaitResult WaitForData(int ms) override;
    ReadResult Read(std::uint8_t* buffer, std::size_t max, int cycleMs) override;

  private:
    enum class Intake { Some, Nothing, Gone };
    // Takes what the device holds into the input queue, up to its bound, without waiting.
    Intake TakeInput();
    // Waits at most ms for the device to become readable; false when the time ran out.
    bool WaitReadable(int ms);
    // A device that has gone (the other end of a pseudo-terminal closed, an adapter pulled) is
    // closed, and onVanished told. From the notifier's own signal the notifier is deleted later.
    void Vanished(bool inNotifier);
    void OnReadable();
    void CloseDevice(bool inNotifier);

    int fd_ = -1;
    int openError_ = 0;
    QByteArray input_;
    std::unique_ptr<QSocketNotifier> notifier_;
    ntp::SerialTimeouts timeouts_{};
    std::uint32_t lastWriteSize_ = 0;
    bool lastWriteAccepted_ = false;
};

}  // namespace links
