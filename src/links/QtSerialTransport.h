#pragma once
// The serial port on QSerialPort, apart from the other transports so that only what needs Qt
// SerialPort links it: the programs on Windows, and on Unix the tests that hold it to the
// terminal device's behaviour (PosixSerialTransport.h, the real port there).

#include <QSerialPort>

#include "links/SerialTransport.h"

namespace links {

// The port on QSerialPort: the real port on Windows. (On Unix QSerialPort puts back at close the
// terminal settings it found at open, and switches the device to raw mode at open.)
class QtSerialTransport final : public SerialTransport {
  public:
    QtSerialTransport();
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

    // Received bytes held while nobody reads them, as a serial driver's input queue: bytes past
    // it wait in the system (and a real line drops them).
    static constexpr qint64 kInputQueueBytes = 4096;

  private:
    QSerialPort port_;
    int openError_ = 0;
    ntp::SerialTimeouts timeouts_{};
    std::uint32_t lastWriteSize_ = 0;
    bool lastWriteAccepted_ = false;
};

}  // namespace links
