#pragma once
// The real UDP socket of both programs: a plain system socket (POSIX; Winsock on Windows) bound
// to a local IPv4 port, read from the Qt event loop through a socket notifier. The window's LAN
// link uses it for its one exchange at a time; the command-line tool's fleet, with a receive
// buffer sized for the exchanges in flight, sends in batches and reads every waiting datagram.
// Qt Core only: no Qt Network.

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "links/UdpTransport.h"

class QSocketNotifier;

namespace links {

class PlainUdpSocket : public QObject, public UdpTransport {
  public:
    struct Options {
        // The receive buffer asked for (the system may grant less). The window's is large enough
        // for any datagram of 1024 bytes and more, so that the length test can be made.
        std::size_t receiveBytes = 65536;
        // false: each datagram goes out before Send returns. true: the sends given within one
        // pass of the event loop go out together (one sendmmsg call on Linux) when the loop comes
        // back or the batch is full, and before the socket closes.
        bool batchSends = false;
        // false: one batch of datagrams is handled per notice of the socket; the rest wait for the
        // next pass of the event loop (the notifier fires again while datagrams wait), so that a
        // flood from other hosts cannot hold the loop. true: every waiting datagram is handled.
        bool readAll = false;
    };

    PlainUdpSocket();
    explicit PlainUdpSocket(Options options);
    ~PlainUdpSocket() override;
    PlainUdpSocket(const PlainUdpSocket&) = delete;
    PlainUdpSocket& operator=(const PlainUdpSocket&) = delete;

    // Closes the current socket (datagrams waiting on it are lost) and opens a new one bound
    // exclusively to localPort on all local IPv4 addresses: no other socket may share the port,
    // so that a second copy of a program cannot take this one's replies. When the port is taken
    // the new socket gets a port of the system's choosing. True when it holds localPort.
    bool Rebind(std::uint16_t localPort) override;
    // Hands one datagram to the socket (binding one first if there is none); false when the
    // socket refused it. A batched send counts as accepted.
    bool Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) override;
    std::optional<std::uint32_t> Lookup(const QString& name) override;
    // The local port of the current socket (0 when there is none).
    std::uint16_t LocalPort() const;
    // The receive buffer the system granted, in bytes (0 when there is no socket).
    std::size_t ReceiveBufferBytes() const;

  private:
    void Close();
    void ReadPending();
    // Sends the queued batch, then wipes it (a frame may carry the write password).
    void Flush();

    Options options_;
    // The system's socket: a descriptor, or on Windows the SOCKET's 32 significant bits.
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // Room for a batch of received datagrams, each as long as a UDP datagram can be, so that an
    // oversized one is seen whole, at its length. Left uninitialised: only the pages datagrams
    // are written into become resident.
    std::unique_ptr<char[]> room_;
    struct Queued;
    std::unique_ptr<Queued> queued_;
    bool flushPosted_ = false;
};

}  // namespace links
