#pragma once
// The UDP socket under the LAN link and the fleet, behind a small interface so that tests can
// record what would be sent without sending it. Qt Core only: the real socket is
// PlainUdpSocket.h, of both programs.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace links {

struct Datagram {
    // Valid only during the onDatagram call: the real socket lends its receive room, which it
    // wipes afterwards. A handler that keeps the bytes copies them (QByteArray(data.constData(),
    // data.size())); a plain copy of the QByteArray would share the room.
    QByteArray data;
    std::uint32_t senderIpv4 = 0;  // host byte order; 0 when the sender was not IPv4
    std::uint16_t senderPort = 0;
};

class UdpTransport {
  public:
    virtual ~UdpTransport() = default;
    // Closes the current socket (datagrams waiting on it are lost) and opens a new one bound
    // exclusively to localPort on all local IPv4 addresses. When that port is taken the new socket
    // gets a port of the system's choosing instead. True when the socket holds localPort.
    virtual bool Rebind(std::uint16_t localPort) = 0;
    // Hands one datagram to the socket; false when the socket refused it.
    virtual bool Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) = 0;
    // Looks a host name up; its first IPv4 address, or nothing.
    virtual std::optional<std::uint32_t> Lookup(const QString& name) = 0;
    // Called from the event loop for every datagram that arrives on the current socket.
    std::function<void(const Datagram&)> onDatagram;
};

// Looks a host name up with the system's resolver; its first IPv4 address, or nothing
// (HostLookup.cpp: no Qt Network).
std::optional<std::uint32_t> LookupIpv4(const QString& name);

}  // namespace links
