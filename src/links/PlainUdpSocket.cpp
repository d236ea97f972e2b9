#include "links/PlainUdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "links/Ipv4SocketAddress.h"
#include "platform/Wipe.h"

namespace links {

namespace {
// Datagrams per recvmmsg call, and the room for each: the longest UDP datagram over IPv4, so
// that an oversized one is seen whole, at its length.
constexpr unsigned kBatch = 64;
constexpr std::size_t kRoom = 65536;
// Requests queued for one sendmmsg call, each of at most a frame's length (longer ones go out
// at once on their own).
constexpr unsigned kSendBatch = 64;
constexpr std::size_t kSendRoom = 128;
}  // namespace

struct PlainUdpSocket::Queued {
    unsigned count = 0;
    std::array<std::array<char, kSendRoom>, kSendBatch> bytes{};
    std::array<sockaddr_in, kSendBatch> to{};
    std::array<iovec, kSendBatch> vectors{};
    std::array<mmsghdr, kSendBatch> messages{};
};

PlainUdpSocket::PlainUdpSocket() : PlainUdpSocket(Options{}) {}

PlainUdpSocket::PlainUdpSocket(Options options)
    : options_(options),
      room_(new char[kBatch * kRoom]),
      queued_(options.batchSends ? std::make_unique<Queued>() : nullptr) {}

PlainUdpSocket::~PlainUdpSocket() {
    Close();
}

void PlainUdpSocket::Flush() {
    flushPosted_ = false;
    if (!queued_) return;
    Queued& q = *queued_;
    unsigned from = 0;
    while (from < q.count && fd_ >= 0) {
        const int n = sendmmsg(fd_, q.messages.data() + from, q.count - from, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // as a lost datagram: the exchange times out
        from += static_cast<unsigned>(n);
    }
    for (unsigned i = 0; i < q.count; ++i) platform::Wipe(q.bytes[i].data(), q.vectors[i].iov_len);
    q.count = 0;
}

void PlainUdpSocket::Close() {
    Flush();
    if (notifier_) {
        // Stopped now, deleted later: Close may run inside the notifier's own signal (a handler
        // that sends, and so sets the local port anew).
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool PlainUdpSocket::Rebind(std::uint16_t localPort) {
    Close();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    const int size = static_cast<int>(std::min<std::size_t>(options_.receiveBytes, INT_MAX / 2));
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in local = Ipv4SocketAddress(INADDR_ANY, localPort);
    // No SO_REUSEADDR: a second socket cannot share the port.
    const bool held = bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (!held) {
        local.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadPending(); });
    return held;
}

bool PlainUdpSocket::Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) {
    if (fd_ < 0) Rebind(0);
    if (fd_ < 0) return false;
    const auto length = static_cast<std::size_t>(data.size());
    if (queued_ && length <= kSendRoom) {
        Queued& q = *queued_;
        const unsigned i = q.count++;
        std::memcpy(q.bytes[i].data(), data.constData(), length);
        q.to[i] = Ipv4SocketAddress(ipv4, port);
        q.vectors[i] = {q.bytes[i].data(), length};
        q.messages[i] = {};
        q.messages[i].msg_hdr.msg_name = &q.to[i];
        q.messages[i].msg_hdr.msg_namelen = sizeof q.to[i];
        q.messages[i].msg_hdr.msg_iov = &q.vectors[i];
        q.messages[i].msg_hdr.msg_iovlen = 1;
        if (q.count == kSendBatch) {
            Flush();
        } else if (!flushPosted_) {
            flushPosted_ = true;
            QMetaObject::invokeMethod(
                this, [this] { Flush(); }, Qt::QueuedConnection);
        }
        return true;
    }
    Flush();  // in the order they were given
    const sockaddr_in to = Ipv4SocketAddress(ipv4, port);
    ssize_t sent;
    do {
        sent = sendto(fd_, data.constData(), length, 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof to);
    } while (sent < 0 && errno == EINTR);
    return sent == data.size();
}

std::optional<std::uint32_t> PlainUdpSocket::Lookup(const QString& name) {
    return LookupIpv4(name);
}

std::uint16_t PlainUdpSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

std::size_t PlainUdpSocket::ReceiveBufferBytes() const {
    int size = 0;
    socklen_t length = sizeof size;
    if (fd_ < 0 || getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) return 0;
    return static_cast<std::size_t>(size);
}

void PlainUdpSocket::ReadPending() {
    std::array<iovec, kBatch> vectors{};
    std::array<sockaddr_in, kBatch> senders{};
    std::array<mmsghdr, kBatch> messages{};
    // A handler may rebind; keep reading only from the socket that signalled.
    const int fd = fd_;
    while (fd >= 0 && fd_ == fd) {
        for (unsigned i = 0; i < kBatch; ++i) {
            vectors[i] = {room_.get() + i * kRoom, kRoom};
            messages[i].msg_hdr = {};
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) break;  // a failed receive raises no event
        for (int i = 0; i < n && fd_ == fd; ++i) {
            Datagram d;
            const auto k = static_cast<std::size_t>(i);
            char* bytes = room_.get() + k * kRoom;
            const std::size_t length = std::min<std::size_t>(messages[k].msg_len, kRoom);
            // The room itself, not a copy (a handler takes what it needs of a datagram at once
            // and keeps nothing of it); then the room is wiped, since a reply may echo the write
            // password.
            d.data = QByteArray::fromRawData(bytes, static_cast<qsizetype>(length));
            const sockaddr_in& from = senders[k];
            d.senderIpv4 = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
            d.senderPort = ntohs(from.sin_port);
            if (onDatagram) onDatagram(d);
            d.data = QByteArray();
            std::memset(bytes, 0, length);
        }
        if (!options_.readAll || static_cast<unsigned>(n) < kBatch) break;
    }
}

}  // namespace links
