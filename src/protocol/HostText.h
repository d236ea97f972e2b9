#pragma once
// Addresses as the programs write and read them: dotted IPv4 texts, HOST[:PORT] and the 12-digit
// address payload of the frames. Standard C++ only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ntp {

// 1 to 10 decimal digits giving at most max (an octet, a port, a prefix length); nothing for any
// other text.
std::optional<std::uint32_t> ParseDecimal(std::string_view text, std::uint32_t max);

// "a.b.c.d", each octet 1 to 3 decimal digits up to 255; the address in host byte order (first
// octet highest). Nothing for any other text.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);
// "%u.%u.%u.%u" of an address in host byte order.
std::string FormatIpv4(std::uint32_t ipv4);
// The same written at out, at most kIpv4TextLength bytes, without a text of its own (a fleet's
// table writes thousands); returns the end.
inline constexpr std::size_t kIpv4TextLength = 15;
char* FormatIpv4Into(char* out, std::uint32_t ipv4);
// Whether an address is one of the loopback block 127.0.0.0/8.
constexpr bool IsLoopbackIpv4(std::uint32_t ipv4) {
    return ipv4 >> 24 == 127;
}

// Why a datagram to an address would not reach one host: "the null address" (0.0.0.0), one of
// 0.0.0.0/8 (an address no datagram may go to), "a
// multicast address" (224.0.0.0/4), "the broadcast address" (255.255.255.255), "a reserved
// address" (the rest of 240.0.0.0/4): every listener gets it, or none does. Nothing for an
// address of one host. Any command that sends a password or a value refuses such a target.
std::optional<std::string_view> NotOneHostIpv4(std::uint32_t ipv4);

// Whether an address is one end of the network of ip with mask (both in host byte order): its
// broadcast address (every host bit set), where a datagram reaches every host of the network, or
// the network's own address (no host bit set), which no host holds. A network of /31 or /32 has
// no such ends (RFC 3021): None for every address.
enum class NetworkEnd { None, Network, Broadcast };
NetworkEnd NetworkEndIpv4(std::uint32_t ipv4, std::uint32_t ip, std::uint32_t mask);

// "HOST:PORT", as every program names the far end of a link.
std::string FormatHostPort(std::string_view host, std::uint16_t port);
std::string FormatHostPort(std::uint32_t ipv4, std::uint16_t port);
// The same written at out, at most kHostPortTextLength bytes; returns the end.
inline constexpr std::size_t kHostPortTextLength = kIpv4TextLength + 6;
char* FormatHostPortInto(char* out, std::uint32_t ipv4, std::uint16_t port);

// The address as a frame carries it: each octet in 3 decimal digits ("192168000001").
inline constexpr std::size_t kAddressPayloadLength = 12;
std::string AddressPayload(std::uint32_t ipv4);
// The four 3-digit numbers of a payload of 12 decimal digits (each 0 to 999); nothing otherwise.
std::optional<std::array<std::uint32_t, 4>> AddressPayloadOctets(std::string_view payload);
// The address of such a payload whose octets are 0 to 255; nothing otherwise.
std::optional<std::uint32_t> ParseAddressPayload(std::string_view payload);

// HOST or HOST:PORT. The clock is reached over IPv4: HOST is an IPv4 address or a host name, with
// no blank, control character, ':', '/', '#', '@', '[' or ']' (an IPv6 address is refused);
// PORT is decimal digits giving 1 to 65535.
struct HostPort {
    std::string host;
    std::string port;  // as written; empty when none is given
    std::uint16_t portNumber = 0;
};
enum class HostPortError { None, BadHost, BadPort };
HostPortError ParseHostPort(std::string_view text, HostPort& out);

}  // namespace ntp
