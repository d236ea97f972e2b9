#include "fleet/FleetSocket.h"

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

namespace fleet {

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

struct FleetSocket::Queued {
    unsigned count = 0;
    std::array<std::array<char, kSendRoom>, kSendBatch> bytes{};
    std::array<sockaddr_in, kSendBatch> to{};
    std::array<iovec, kSendBatch> vectors{};
    std::array<mmsghdr, kSendBatch> messages{};
};

FleetSocket::FleetSocket(std::size_t receiveBytes)
    : receiveBytes_(receiveBytes),
      room_(new char[kBatch * kRoom]),
      queued_(std::make_unique<Queued>()) {}

FleetSocket::~FleetSocket() {
    Close();
}

void FleetSocket::Flush() {
    flushPosted_ = false;
    Queued& q = *queued_;
    unsigned from = 0;
    while (from < q.count && fd_ >= 0) {
        const int n = sendmmsg(fd_, q.messages.data() + from, q.count - from, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // as a lost datagram: the exchange times out
        from += static_cast<unsigned>(n);
    }
    for (unsigned i = 0; i < q.count; ++i) explicit_bzero(q.bytes[i].data(), q.vectors[i].iov_len);
    q.count = 0;
}

void FleetSocket::Close() {
    Flush();
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool FleetSocket::Rebind(std::uint16_t localPort) {
    Close();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    const int size = static_cast<int>(std::min<std::size_t>(receiveBytes_, INT_MAX / 2));
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    // No SO_REUSEADDR: a second copy of the tool must not share the port and take these replies.
    const bool held = bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (!held) {
        local.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadPending(); });
    return held;
}

bool FleetSocket::Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) {
    if (fd_ < 0) Rebind(0);
    Queued& q = *queued_;
    if (static_cast<std::size_t>(data.size()) <= kSendRoom) {
        const unsigned i = q.count++;
        std::memcpy(q.bytes[i].data(), data.constData(), static_cast<std::size_t>(data.size()));
        q.to[i] = {};
        q.to[i].sin_family = AF_INET;
        q.to[i].sin_addr.s_addr = htonl(ipv4);
        q.to[i].sin_port = htons(port);
        q.vectors[i] = {q.bytes[i].data(), static_cast<std::size_t>(data.size())};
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
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ipv4);
    to.sin_port = htons(port);
    ssize_t sent;
    do {
        sent = sendto(fd_, data.constData(), static_cast<std::size_t>(data.size()), 0,
                      reinterpret_cast<sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    return sent == data.size();
}

std::optional<std::uint32_t> FleetSocket::Lookup(const QString& name) {
    return links::LookupIpv4(name);
}

std::size_t FleetSocket::ReceiveBufferBytes() const {
    int size = 0;
    socklen_t length = sizeof size;
    if (fd_ < 0 || getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) return 0;
    return static_cast<std::size_t>(size);
}

void FleetSocket::ReadPending() {
    std::array<iovec, kBatch> vectors{};
    std::array<sockaddr_in, kBatch> senders{};
    std::array<mmsghdr, kBatch> messages{};
    // A handler may rebind; keep reading only from the socket that signalled.
    const int fd = fd_;
    while (fd_ == fd) {
        for (unsigned i = 0; i < kBatch; ++i) {
            vectors[i] = {room_.get() + i * kRoom, kRoom};
            messages[i].msg_hdr = {};
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) break;
        for (int i = 0; i < n && fd_ == fd; ++i) {
            links::Datagram d;
            const auto k = static_cast<std::size_t>(i);
            char* bytes = room_.get() + k * kRoom;
            const std::size_t length = std::min<std::size_t>(messages[k].msg_len, kRoom);
            // The room itself, not a copy (a handler judges a datagram at once and keeps nothing
            // of it); then the room is wiped, since a reply may echo the write password.
            d.data = QByteArray::fromRawData(bytes, static_cast<qsizetype>(length));
            const sockaddr_in& from = senders[k];
            d.senderIpv4 = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
            d.senderPort = ntohs(from.sin_port);
            if (onDatagram) onDatagram(d);
            d.data = QByteArray();
            std::memset(bytes, 0, length);
        }
        if (static_cast<unsigned>(n) < kBatch) break;
    }
}

}  // namespace fleet
