#pragma once
// The tool's UDP socket for many clocks at once: one plain socket whose receive buffer is sized
// for the exchanges in flight (the links' socket is sized for the window's one exchange), read a
// batch of datagrams per system call from the Qt event loop.

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "links/UdpTransport.h"

class QSocketNotifier;

namespace fleet {

class FleetSocket final : public QObject, public links::UdpTransport {
  public:
    // receiveBytes: the receive buffer asked for (the system may grant less).
    explicit FleetSocket(std::size_t receiveBytes);
    ~FleetSocket() override;
    FleetSocket(const FleetSocket&) = delete;
    FleetSocket& operator=(const FleetSocket&) = delete;

    // As links::QtUdpTransport: bound exclusively to localPort on all IPv4 addresses, or to a
    // port of the system's choosing when that one is taken; true when it holds localPort.
    bool Rebind(std::uint16_t localPort) override;
    bool Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) override;
    std::optional<std::uint32_t> Lookup(const QString& name) override;
    // The receive buffer the system granted, in bytes (0 before Rebind).
    std::size_t ReceiveBufferBytes() const;

  private:
    void Close();
    void ReadPending();
    // Sends queued by Send go out together in one system call (sendmmsg) when the event loop
    // comes back, or when the batch is full; the batch is wiped after.
    void Flush();

    std::size_t receiveBytes_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // A batch of datagrams, each with room for the longest a UDP datagram can be. Left
    // uninitialised: only the pages the datagrams are written into become resident.
    std::unique_ptr<char[]> room_;
    struct Queued;
    std::unique_ptr<Queued> queued_;
    bool flushPosted_ = false;
};

// A reply's share of a receive buffer as the system counts it: a reply of up to 117 bytes takes
// about a kilobyte and a quarter on Linux. The exchanges in flight are held to what the granted
// buffer holds, so that no reply is dropped for want of room while the tool is busy.
inline constexpr std::size_t kReceiveBytesPerReply = 1536;

}  // namespace fleet
