#include "links/QtUdpTransport.h"

#include <QNetworkDatagram>
#include <QVariant>

namespace links {

namespace {
// Large enough for any datagram of up to 1024 bytes and more, so the length test can be made.
constexpr int kReceiveBufferBytes = 65536;
// Datagrams handled for one notice of the socket. The rest wait for the next pass of the event
// loop (the socket's notifier fires again while datagrams wait), so that datagrams coming faster
// than they are handled, a flood from other hosts, cannot hold the loop: timers and input still
// run in between.
constexpr int kDatagramsPerPass = 64;
}  // namespace

QtUdpTransport::QtUdpTransport() = default;
QtUdpTransport::~QtUdpTransport() = default;

bool QtUdpTransport::Rebind(std::uint16_t localPort) {
    if (socket_) {
        // Closed now, deleted later: Rebind may run while the old socket is still signalling.
        socket_->disconnect(this);
        socket_->close();
        socket_.release()->deleteLater();
    }
    socket_ = std::make_unique<QUdpSocket>();
    // Exclusive: a second copy of the tool must not share the port and take this one's replies.
    const bool held =
        socket_->bind(QHostAddress::AnyIPv4, localPort, QAbstractSocket::DontShareAddress);
    if (!held) {
        // The port is taken: bind to a port of the system's choosing, so replies still arrive.
        socket_->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
    }
    socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                             QVariant(kReceiveBufferBytes));
    QObject::connect(socket_.get(), &QUdpSocket::readyRead, this, [this] { ReadPending(); });
    return held;
}

bool QtUdpTransport::Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) {
    if (!socket_) Rebind(0);
    return socket_->writeDatagram(data, QHostAddress(ipv4), port) == data.size();
}

std::optional<std::uint32_t> QtUdpTransport::Lookup(const QString& name) {
    return LookupIpv4(name);
}

std::uint16_t QtUdpTransport::LocalPort() const {
    return socket_ ? socket_->localPort() : 0;
}

void QtUdpTransport::ReadPending() {
    // The socket may be replaced by a handler that sends; keep reading from the one that signalled.
    QUdpSocket* socket = socket_.get();
    for (int handled = 0; handled < kDatagramsPerPass && socket && socket == socket_.get() &&
                          socket->hasPendingDatagrams();
         ++handled) {
        const QNetworkDatagram d = socket->receiveDatagram();
        if (!d.isValid()) break;  // a failed receive raises no event
        Datagram datagram;
        datagram.data = d.data();
        bool ok = false;
        const std::uint32_t ipv4 = d.senderAddress().toIPv4Address(&ok);
        datagram.senderIpv4 = ok ? ipv4 : 0;
        datagram.senderPort = static_cast<std::uint16_t>(d.senderPort());
        if (onDatagram) onDatagram(datagram);
    }
}

}  // namespace links
