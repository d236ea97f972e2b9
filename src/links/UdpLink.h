#pragma once
// The LAN link's UDP component (NMUDP1): local port, remote host and port, sending a datagram,
// reading the datagram being handled, and the events of a sent datagram, an arrived datagram
// and an unresolvable host.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "links/UdpTransport.h"

namespace links {

class UdpLink {
  public:
    explicit UdpLink(UdpTransport& transport);

    // Setting the local port recreates the socket, bound to that port on all local addresses.
    // When another program holds the port, the socket gets a port of the system's choosing:
    // LocalPortTaken() then says so until a later setting gets the port.
    void SetLocalPort(std::uint16_t port);
    bool LocalPortTaken() const { return localPortTaken_; }
    void SetRemoteHost(const QString& host) { remoteHost_ = host; }
    const QString& RemoteHost() const { return remoteHost_; }
    void SetRemotePort(std::uint16_t port) { remotePort_ = port; }

    // Sends one datagram to the remote host and port. A dotted IPv4 address is taken as it is,
    // anything else is looked up; a failed lookup raises OnInvalidHost once and, unless the
    // handler supplied a host that resolves, abandons the send with "Host Lookup Canceled". The
    // address 0.0.0.0 abandons it with "Null Remote Address". Abandoning throws
    // ntp::PlatformError and raises no OnDataSend. Otherwise the datagram goes to the socket, the
    // address becomes LastSendAddress and OnDataSend is raised: the datagram counts as sent
    // whether or not the socket accepted it (a lost datagram shows as an unanswered exchange).
    void SendBuffer(const std::uint8_t* data, std::size_t count);

    // The IPv4 address of the last send, after name lookup; none before the first send.
    std::optional<std::uint32_t> LastSendAddress() const { return lastSendAddress_; }

    // During OnDataReceived: the bytes of the datagram being handled; empty at any other time.
    std::span<const std::uint8_t> CurrentDatagram() const;

    std::function<void()> OnDataSend;
    std::function<void(int numberBytes, const QString& fromIP, int port)> OnDataReceived;
    std::function<void(bool& handled)> OnInvalidHost;

  private:
    std::optional<std::uint32_t> Resolve(const QString& host);
    void Arrived(const Datagram& datagram);

    UdpTransport& transport_;
    QString remoteHost_;
    std::uint16_t remotePort_ = 0;
    bool localPortTaken_ = false;
    std::optional<std::uint32_t> lastSendAddress_;
    const QByteArray* current_ = nullptr;  // the datagram being handled
};

}  // namespace links
