#pragma once
// The IPv4 addresses of this computer's interfaces that are up, asked of the system (getifaddrs;
// on Windows the IP Helper), without Qt Network.

#include <cstdint>
#include <vector>

namespace platform {

// An address and its network's mask, both in host byte order.
struct LocalAddress {
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
};

std::vector<LocalAddress> LocalAddresses();

}  // namespace platform
