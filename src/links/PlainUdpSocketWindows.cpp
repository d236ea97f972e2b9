// The UDP socket on Winsock: the same socket as on Linux, read one datagram per call (Winsock
// has no recvmmsg) and sent one datagram per call (no sendmmsg: sends go out at once).
// winsock2.h before the others (windows.h among them).
#include <winsock2.h>
// SIO_UDP_CONNRESET
#include <mswsock.h>

#include <QSocketNotifier>
#include <algorithm>
#include <climits>

#include "links/Ipv4SocketAddress.h"
#include "links/PlainUdpSocket.h"
#include "links/Winsock.h"

namespace links {

namespace {
// Room for the longest UDP datagram over IPv4, so that an oversized one is seen whole.
constexpr int kRoom = 65536;
// Datagrams handled for one notice of the socket, unless every waiting one is to be read.
constexpr int kBatch = 64;
// A send that finds the send buffer full waits this long for room before it counts as failed.
constexpr long kSendWaitMs = 1000;

// The socket is kept in the int of the Linux descriptor: Windows handles carry 32 significant
// bits, so that 32-bit and 64-bit programs can share them.
SOCKET Handle(int fd) {
    return static_cast<SOCKET>(static_cast<unsigned int>(fd));
}
}  // namespace

struct PlainUdpSocket::Queued {};

PlainUdpSocket::PlainUdpSocket() : PlainUdpSocket(Options{}) {}

PlainUdpSocket::PlainUdpSocket(Options options) : options_(options), room_(new char[kRoom]) {}

void PlainUdpSocket::Flush() {
    flushPosted_ = false;
}

PlainUdpSocket::~PlainUdpSocket() {
    Close();
}

void PlainUdpSocket::Close() {
    if (notifier_) {
        // Stopped now, deleted later: Close may run inside the notifier's own signal (a handler
        // that sends, and so sets the local port anew).
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0) closesocket(Handle(fd_));
    fd_ = -1;
}

bool PlainUdpSocket::Rebind(std::uint16_t localPort) {
    Close();
    if (!StartWinsock()) return false;
    const SOCKET s =
        WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return false;
    fd_ = static_cast<int>(s);
    const int size = static_cast<int>(std::min<std::size_t>(options_.receiveBytes, INT_MAX / 2));
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    // A second socket must not share the port; on Windows that takes SO_EXCLUSIVEADDRUSE (a
    // plain bind may be shared by a socket that asks for reuse).
    const BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    // A datagram to a port where nobody listens must not make the next receive fail with a
    // reset, as Windows does by default for the ICMP answer.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in local = Ipv4SocketAddress(INADDR_ANY, localPort);
    const bool held = bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (!held) {
        local.sin_port = 0;
        bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    notifier_ = new QSocketNotifier(static_cast<qintptr>(s), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadPending(); });
    return held;
}

bool PlainUdpSocket::Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) {
    if (fd_ < 0) Rebind(0);
    if (fd_ < 0) return false;
    const SOCKET s = Handle(fd_);
    const sockaddr_in to = Ipv4SocketAddress(ipv4, port);
    for (;;) {
        const int sent = sendto(s, data.constData(), static_cast<int>(data.size()), 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent >= 0) return sent == data.size();
        if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
        // The socket is non-blocking (the event loop's notifier needs it so): wait for room.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(s, &writable);
        timeval wait{0, kSendWaitMs * 1000};
        if (select(0, nullptr, &writable, nullptr, &wait) != 1) return false;
    }
}

std::optional<std::uint32_t> PlainUdpSocket::Lookup(const QString& name) {
    return LookupIpv4(name);
}

std::uint16_t PlainUdpSocket::LocalPort() const {
    sockaddr_in local{};
    int length = sizeof local;
    if (fd_ < 0 || getsockname(Handle(fd_), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

std::size_t PlainUdpSocket::ReceiveBufferBytes() const {
    int size = 0;
    int length = sizeof size;
    if (fd_ < 0 || getsockopt(Handle(fd_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size),
                              &length) != 0)
        return 0;
    return static_cast<std::size_t>(size);
}

void PlainUdpSocket::ReadPending() {
    // A handler may rebind; keep reading only from the socket that signalled.
    const int fd = fd_;
    for (int handled = 0; fd >= 0 && fd_ == fd && (options_.readAll || handled < kBatch);
         ++handled) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        int n = recvfrom(Handle(fd), room_.get(), kRoom, 0, reinterpret_cast<sockaddr*>(&from),
                         &fromLength);
        if (n < 0) {
            const int error = WSAGetLastError();
            if (error == WSAECONNRESET) continue;  // an ICMP answer, should one get through
            if (error != WSAEMSGSIZE) break;       // WSAEWOULDBLOCK: nothing more waiting
            n = kRoom;                             // longer than any datagram can be: too long
        }
        Datagram d;
        // The room itself, not a copy; wiped after the handler, as on Linux.
        d.data = QByteArray::fromRawData(room_.get(), n);
        d.senderIpv4 = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
        d.senderPort = ntohs(from.sin_port);
        if (onDatagram) onDatagram(d);
        d.data = QByteArray();
        std::fill_n(room_.get(), n, '\0');
    }
}

}  // namespace links
