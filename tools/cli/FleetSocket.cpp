/*
 * A UDP socket for many clocks at once, driven by Qt's event loop. Rebind opens and binds the
 * descriptor and attaches a notifier; when data arrives the notifier calls ReadPending, which
 * reads in batches and passes each datagram to onDatagram. Send opens a socket on a free port if
 * none is open yet. The handler may call Rebind from inside the read, so ReadPending checks the
 * descriptor as it goes.
 */
#include "FleetSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <climits>

namespace cli {

namespace {
// Datagrams per recvmmsg call, and the room for each: the longest UDP datagram over IPv4, so
// that an oversized one is seen whole, at its length.
constexpr unsigned kBatch = 64;
constexpr std::size_t kRoom = 65536;
}  // namespace

// One block of 64 times 65536 bytes, 4 MiB, is allocated once and used for every batch; message i
// has its room at offset i * kRoom.
FleetSocket::FleetSocket(std::size_t receiveBytes)
    : receiveBytes_(receiveBytes), room_(new char[kBatch * kRoom]) {}

FleetSocket::~FleetSocket() {
    Close();
}

void FleetSocket::Close() {
    // The notifier goes before the descriptor is closed, so that it does not watch a number the
    // system may give to another file. Closing twice does no harm, as both members are reset.
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// True only when the wanted port was taken. After false the socket may still be usable on another
// port; it is missing only if socket() itself failed.
bool FleetSocket::Rebind(std::uint16_t localPort) {
    Close();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    // Linux doubles the size it is given for its own bookkeeping, so half of INT_MAX is the most
    // that still fits an int once doubled.
    const int size = static_cast<int>(std::min<std::size_t>(receiveBytes_, INT_MAX / 2));
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    // No SO_REUSEADDR: a second copy of the tool must not share the port and take these replies.
    const bool held = bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (!held) {
        // Port 0 lets the system pick a free port, so the tool can still send and receive when the
        // wanted one is taken.
        local.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadPending(); });
    return held;
}

// True means that the system took the whole datagram, not that a clock received it. The address
// and port are given in host byte order and converted here.
bool FleetSocket::Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) {
    if (fd_ < 0) Rebind(0);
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

// The size the system really granted, which can be below the one asked for; on Linux it is the
// doubled figure. 0 when there is no socket or the query fails.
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
            // recvmmsg writes into the headers, for one the length of the sender's address, so
            // they are set up again before each batch.
            messages[i].msg_hdr = {};
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // MSG_DONTWAIT makes the call return at once when the queue is empty, which ends the loop;
        // a blocking read would hold up the event loop.
        const int n = recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) break;
        for (int i = 0; i < n && fd_ == fd; ++i) {
            links::Datagram d;
            const auto k = static_cast<std::size_t>(i);
            // This constructor copies the bytes, so a handler may keep the datagram after the room
            // is used again.
            d.data =
                QByteArray(room_.get() + k * kRoom, static_cast<qsizetype>(messages[k].msg_len));
            const sockaddr_in& from = senders[k];
            d.senderIpv4 = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
            d.senderPort = ntohs(from.sin_port);
            if (onDatagram) onDatagram(d);
        }
        // A batch that is not full means the queue ran empty: 10 messages end the loop, 64 ask for
        // more.
        if (static_cast<unsigned>(n) < kBatch) break;
    }
}

}  // namespace cli
