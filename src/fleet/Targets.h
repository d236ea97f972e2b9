#pragma once
// Where the commands go: HOST[:PORT] texts, hosts files and address ranges, and the addresses
// no command may send to. Standard C++ only (this computer's networks asked of the platform);
// names are looked up by the I/O layer.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/HostText.h"

namespace fleet {

inline constexpr std::uint16_t kDefaultPort = 80;
// A scan range larger than this needs an explicit option.
inline constexpr std::uint64_t kScanLimit = 4096;

class TargetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Target {
    std::string host;  // a dotted IPv4 address or a host name
    std::uint16_t port = kDefaultPort;
    std::string Name() const { return ntp::FormatHostPort(host, port); }
    bool operator==(const Target&) const = default;
};

// "HOST" or "HOST:PORT" (port 1 to 65535); throws TargetError.
Target ParseTarget(std::string_view text, std::uint16_t defaultPort);
// A hosts file's text: one target a line, '#' starts a comment, blank lines skipped; throws
// TargetError naming the line.
std::vector<Target> ParseHostsText(std::string_view text, std::uint16_t defaultPort);

// Dotted IPv4 addresses, as the protocol core reads and writes them.
using ntp::FormatIpv4;
using ntp::ParseIpv4;

// An inclusive address range from "A.B.C.D/N" (all addresses of the block; without the network
// and broadcast addresses for blocks of 4 and more) or "FIRST-LAST"; throws TargetError.
struct AddressRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint64_t Size() const { return std::uint64_t{last} - first + 1; }
};
AddressRange ParseRange(std::string_view text);

// Why a datagram to the address would not reach one clock: the reasons of ntp::NotOneHostIpv4,
// and the broadcast address and the own address of each network of this computer ("the
// broadcast address of this computer's network 10.1.2.0/24"). Nothing for one host's address.
// The interfaces are asked of the system at the first call only: a run checks its targets
// before it sends anything.
std::optional<std::string> NotOneClock(std::uint32_t ipv4);
// The same for the lowest address of the range that is no one clock's, as "the range holds
// 10.1.2.255, the broadcast address of …"; nothing when every address is one host's.
std::optional<std::string> RangeNotOneClock(const AddressRange& range);

}  // namespace fleet
