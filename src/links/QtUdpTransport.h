#pragma once
// The real UDP socket of the window's LAN link, on Qt Network.

#include <QObject>
#include <QUdpSocket>
#include <cstdint>
#include <memory>
#include <optional>

#include "links/UdpTransport.h"

namespace links {

class QtUdpTransport final : public QObject, public UdpTransport {
  public:
    QtUdpTransport();
    ~QtUdpTransport() override;
    bool Rebind(std::uint16_t localPort) override;
    bool Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) override;
    std::optional<std::uint32_t> Lookup(const QString& name) override;
    // The local port of the current socket (0 before the first bind or send).
    std::uint16_t LocalPort() const;

  private:
    void ReadPending();
    std::unique_ptr<QUdpSocket> socket_;
};

}  // namespace links
