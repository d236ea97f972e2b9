#pragma once
// The system's socket address of an IPv4 address and port given in host byte order, for the
// plain UDP socket on POSIX and on Winsock.

#ifdef _WIN32
// winsock2.h before the others (windows.h among them).
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>

namespace links {

inline sockaddr_in Ipv4SocketAddress(std::uint32_t ipv4, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ipv4);
    a.sin_port = htons(port);
    return a;
}

}  // namespace links
