#pragma once
// Addresses as the programs write and read them: dotted IPv4 texts and HOST[:PORT]. Standard C++
// only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ntp {

// "a.b.c.d", each octet 1 to 3 decimal digits up to 255; the address in host byte order (first
// octet highest). Nothing for any other text.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);
// "%u.%u.%u.%u" of an address in host byte order.
std::string FormatIpv4(std::uint32_t ipv4);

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
