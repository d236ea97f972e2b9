#pragma once
// The exchange driver: SendCommand completes the frame built in SendBuf for the link in use and
// sends it; ReceiveReply awaits the reply (serial) or leaves it to the datagram event (LAN) and
// arms the evaluation timer. Nothing else in the window sends or waits.

#include <QString>

#include "links/SerialTransport.h"
#include "links/UdpLink.h"
#include "protocol/Evaluation.h"
#include "protocol/ExchangeState.h"

namespace links {

// The clock's address and UDP port as the operator typed them.
struct LanEndpoint {
    QString host;
    QString port;
};

// What the driver needs of the program that runs it (the main window, the command-line tool's
// serial runner): the link in use, the LAN endpoint, arming the evaluation timer, and showing a
// message.
class DriverServices {
  public:
    virtual ~DriverServices() = default;
    virtual ntp::Link LinkInUse() const = 0;
    // Read at every LAN send.
    virtual LanEndpoint RemoteEndpoint() const = 0;
    // Arms Timer1: interval 500 ms, then enabled; a running timer is not restarted.
    virtual void ArmTimer1() = 0;
    virtual void ShowMessage(const QString& text) = 0;
};

class ExchangeDriver {
  public:
    static constexpr std::uint16_t kLocalUdpPort = ntp::kLocalUdpPort;
    static constexpr int kReplyCycleMs = 2000;
    // A serial wait whose cycles keep failing (a port that vanished, reads refused) ends after
    // this many failed cycles in a row, or this long in all.
    static constexpr int kMaxFailedCycles = 5;
    static constexpr int kMaxFailingWaitMs = 3000;
    // A line that keeps delivering bytes without a reply frame (noise, another device on the
    // port) ends the wait after ntp::ReplyWaitBoundMs of the line settings, or once this many
    // bytes have come without a reply (a flood at full speed). Noise between the bytes of a
    // reply that comes in time ends nothing.
    static constexpr std::size_t kMaxBytesWithoutReply = 64 * 1024;

    // A driver of both links, and one of the serial link alone (its LAN link in use sends
    // nothing).
    ExchangeDriver(ntp::ExchangeState& state, DriverServices& services, UdpLink& udp,
                   SerialTransport& serial);
    ExchangeDriver(ntp::ExchangeState& state, DriverServices& services, SerialTransport& serial);

    // Shown once per run, before the first send that finds the local port held by another
    // program.
    static const QString kLocalPortTakenText;

    void SendCommand();
    void ReceiveReply();

    // The evaluation's question to the serial link, asked without waiting.
    ntp::SerialWriteResult LastSerialWrite() {
        return serial_ ? serial_->LastWrite() : ntp::SerialWriteResult{};
    }

  private:
    void SendSerial(std::size_t n);
    void SendLan();
    void ReceiveSerial();
    void FailWriteAll();

    ntp::ExchangeState& state_;
    DriverServices& services_;
    UdpLink* udp_ = nullptr;
    SerialTransport* serial_ = nullptr;
    bool localPortTakenShown_ = false;
    // The frames of the serial write-all under way that the port accepted: its one wait
    // collects as many replies.
    std::size_t writeAllFrames_ = 0;
};

}  // namespace links
