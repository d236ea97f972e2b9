#include "fleet/Targets.h"

#include <algorithm>
#include <bit>

#include "fleet/Text.h"
#include "platform/LocalAddresses.h"

namespace fleet {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// This computer's networks, asked once.
const std::vector<platform::LocalAddress>& LocalNetworks() {
    static const std::vector<platform::LocalAddress> networks = platform::LocalAddresses();
    return networks;
}

// "10.1.2.0/24" (a mask that is no prefix written out: "10.0.2.0/255.0.255.0").
std::string NetworkText(const platform::LocalAddress& a) {
    const int prefix = std::countl_one(a.mask);
    const bool contiguous = prefix + std::countr_zero(a.mask) >= 32;
    return FormatIpv4(a.ip & a.mask) + '/' +
           (contiguous ? std::to_string(prefix) : FormatIpv4(a.mask));
}

}  // namespace

Target ParseTarget(std::string_view text, std::uint16_t defaultPort) {
    text = Trim(text);
    Target target;
    ntp::HostPort parsed;
    switch (ntp::ParseHostPort(text, parsed)) {
        case ntp::HostPortError::BadPort:
            throw TargetError("'" + EscapedControls(text) +
                              "': the port must be a number from 1 to 65535");
        case ntp::HostPortError::BadHost:
            throw TargetError("'" + EscapedControls(text) + "': not a host name or address");
        case ntp::HostPortError::None:
            break;
    }
    target.host = parsed.host;
    target.port = parsed.port.empty() ? defaultPort : parsed.portNumber;
    return target;
}

std::vector<Target> ParseHostsText(std::string_view text, std::uint16_t defaultPort) {
    std::vector<Target> targets;
    std::size_t lineNumber = 0;
    text = WithoutByteOrderMark(text);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        line = Trim(line);
        if (line.empty()) continue;
        try {
            targets.push_back(ParseTarget(line, defaultPort));
        } catch (const TargetError& e) {
            throw TargetError("line " + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    return targets;
}

AddressRange ParseRange(std::string_view text) {
    text = Trim(text);
    const auto bad = [&](const char* why) {
        return TargetError("range '" + EscapedControls(text) + "': " + why);
    };
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        const auto base = ParseIpv4(text.substr(0, slash));
        const auto bits = ntp::ParseDecimal(text.substr(slash + 1), 32);
        if (!base || !bits) throw bad("write A.B.C.D/N with N from 0 to 32");
        const std::uint64_t size = std::uint64_t{1} << (32 - *bits);
        const std::uint32_t first = *base & static_cast<std::uint32_t>(~(size - 1));
        AddressRange r{first, static_cast<std::uint32_t>(first + size - 1)};
        if (size >= 4) {
            ++r.first;
            --r.last;
        }
        return r;
    }
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) throw bad("write A.B.C.D/N or FIRST-LAST");
    const auto first = ParseIpv4(Trim(text.substr(0, dash)));
    const auto last = ParseIpv4(Trim(text.substr(dash + 1)));
    if (!first || !last) throw bad("FIRST and LAST must be IPv4 addresses");
    if (*last < *first) throw bad("LAST comes before FIRST");
    return {*first, *last};
}

std::optional<std::string> NotOneClock(std::uint32_t ipv4) {
    if (const auto why = ntp::NotOneHostIpv4(ipv4)) return std::string(*why);
    for (const platform::LocalAddress& a : LocalNetworks()) {
        switch (ntp::NetworkEndIpv4(ipv4, a.ip, a.mask)) {
            case ntp::NetworkEnd::Broadcast:
                return "the broadcast address of this computer's network " + NetworkText(a);
            case ntp::NetworkEnd::Network:
                return "the address of this computer's network " + NetworkText(a);
            case ntp::NetworkEnd::None:
                break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RangeNotOneClock(const AddressRange& range) {
    // Those of ntp::NotOneHostIpv4 lie at the ends of the address space: a range holds one only
    // at its first or last address. A network's ends may lie anywhere in it.
    std::vector<std::uint32_t> candidates = {range.first, range.last};
    for (const platform::LocalAddress& a : LocalNetworks()) {
        for (const std::uint32_t end : {a.ip & a.mask, a.ip | ~a.mask}) {
            if (end >= range.first && end <= range.last) candidates.push_back(end);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    for (const std::uint32_t address : candidates) {
        if (const auto why = NotOneClock(address)) {
            return "the range holds " + FormatIpv4(address) + ", " + *why;
        }
    }
    return std::nullopt;
}

}  // namespace fleet
