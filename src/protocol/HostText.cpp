#include "protocol/HostText.h"

#include <algorithm>
#include <charconv>

namespace ntp {

std::optional<std::uint32_t> ParseDecimal(std::string_view text, std::uint32_t max) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > max) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
    std::uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos || dot > 3) return std::nullopt;
        const std::optional<std::uint32_t> octet = ParseDecimal(text.substr(0, dot), 255);
        if (!octet) return std::nullopt;
        address = address << 8 | *octet;
        text.remove_prefix(i < 3 ? dot + 1 : dot);
    }
    return address;
}

char* FormatIpv4Into(char* out, std::uint32_t ipv4) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out = std::to_chars(out, out + 3, ipv4 >> shift & 0xFF).ptr;
        if (shift > 0) *out++ = '.';
    }
    return out;
}

std::string FormatIpv4(std::uint32_t ipv4) {
    char text[kIpv4TextLength];
    return std::string(text, FormatIpv4Into(text, ipv4));
}

std::optional<std::string_view> NotOneHostIpv4(std::uint32_t ipv4) {
    if (ipv4 == 0) return "the null address";
    if (ipv4 >> 24 == 0) return "an address of this network (0.0.0.0/8)";
    if (ipv4 == 0xFFFFFFFFu) return "the broadcast address";
    if (ipv4 >> 28 == 0xE) return "a multicast address";
    if (ipv4 >> 28 == 0xF) return "a reserved address";
    return std::nullopt;
}

NetworkEnd NetworkEndIpv4(std::uint32_t ipv4, std::uint32_t ip, std::uint32_t mask) {
    const std::uint32_t hostBits = ~mask;
    if (hostBits <= 1) return NetworkEnd::None;
    if (ipv4 == (ip & mask)) return NetworkEnd::Network;
    if (ipv4 == (ip | hostBits)) return NetworkEnd::Broadcast;
    return NetworkEnd::None;
}

std::string FormatHostPort(std::string_view host, std::uint16_t port) {
    std::string text(host);
    text += ':';
    text += std::to_string(port);
    return text;
}

char* FormatHostPortInto(char* out, std::uint32_t ipv4, std::uint16_t port) {
    out = FormatIpv4Into(out, ipv4);
    *out++ = ':';
    return std::to_chars(out, out + 5, port).ptr;
}

std::string FormatHostPort(std::uint32_t ipv4, std::uint16_t port) {
    char text[kHostPortTextLength];
    return std::string(text, FormatHostPortInto(text, ipv4, port));
}

std::string AddressPayload(std::uint32_t ipv4) {
    std::string payload(kAddressPayloadLength, '0');
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t octet = ipv4 >> (24 - 8 * i) & 0xFF;
        payload[3 * i] = static_cast<char>('0' + octet / 100);
        payload[3 * i + 1] = static_cast<char>('0' + octet / 10 % 10);
        payload[3 * i + 2] = static_cast<char>('0' + octet % 10);
    }
    return payload;
}

std::optional<std::array<std::uint32_t, 4>> AddressPayloadOctets(std::string_view payload) {
    if (payload.size() != kAddressPayloadLength) return std::nullopt;
    std::array<std::uint32_t, 4> octets{};
    for (std::size_t i = 0; i < octets.size(); ++i) {
        const std::optional<std::uint32_t> n = ParseDecimal(payload.substr(3 * i, 3), 999);
        if (!n) return std::nullopt;
        octets[i] = *n;
    }
    return octets;
}

std::optional<std::uint32_t> ParseAddressPayload(std::string_view payload) {
    const auto octets = AddressPayloadOctets(payload);
    if (!octets) return std::nullopt;
    std::uint32_t address = 0;
    for (const std::uint32_t octet : *octets) {
        if (octet > 255) return std::nullopt;
        address = address << 8 | octet;
    }
    return address;
}

HostPortError ParseHostPort(std::string_view text, HostPort& out) {
    HostPort result;
    const std::size_t colon = text.rfind(':');
    std::string_view host = text;
    if (colon != std::string_view::npos) {
        const std::optional<std::uint32_t> port = ParseDecimal(text.substr(colon + 1), 65535);
        if (!port || *port == 0) return HostPortError::BadPort;
        result.port = std::string(text.substr(colon + 1));
        result.portNumber = static_cast<std::uint16_t>(*port);
        host = text.substr(0, colon);
    }
    const bool odd = std::any_of(host.begin(), host.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == ':' || c == '/' || c == '#' || c == '@' ||
               c == '[' || c == ']';
    });
    if (host.empty() || odd) return HostPortError::BadHost;
    result.host = std::string(host);
    out = std::move(result);
    return HostPortError::None;
}

}  // namespace ntp
