// winsock2.h before the others; the local addresses come from GetAdaptersAddresses.
#include <winsock2.h>
//
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include "platform/LocalAddresses.h"

namespace platform {

std::vector<LocalAddress> LocalAddresses() {
    std::vector<LocalAddress> found;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> room;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        room.resize(size);
        result = GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(room.data()), &size);
    }
    if (result != NO_ERROR) return found;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(room.data()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp) continue;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr* s = u->Address.lpSockaddr;
            if (!s || s->sa_family != AF_INET) continue;
            const unsigned bits = u->OnLinkPrefixLength > 32 ? 32 : u->OnLinkPrefixLength;
            found.push_back(
                {ntohl(reinterpret_cast<const sockaddr_in*>(s)->sin_addr.s_addr),
                 bits == 0 ? 0u : static_cast<std::uint32_t>(0xFFFFFFFFull << (32 - bits))});
        }
    }
    return found;
}

}  // namespace platform
