// The host lookup of both programs, on the system's resolver (getaddrinfo) rather than Qt Network,
// so that the command-line tool does not load Qt Network for it.
#ifdef _WIN32
// winsock2.h before the others.
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <QByteArray>
#include <QUrl>

#include "links/UdpTransport.h"
#ifdef _WIN32
#include "links/Winsock.h"
#endif

namespace links {

#ifdef _WIN32
bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#endif

std::optional<std::uint32_t> LookupIpv4(const QString& name) {
#ifdef _WIN32
    if (!StartWinsock()) return std::nullopt;
#endif
    // An international name is looked up in its ASCII form; a name that has none is not found.
    const QByteArray ace = QUrl::toAce(name);
    if (ace.isEmpty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(ace.constData(), nullptr, &hints, &found) != 0) return std::nullopt;
    std::optional<std::uint32_t> address;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
            break;
        }
    }
    freeaddrinfo(found);
    return address;
}

}  // namespace links
