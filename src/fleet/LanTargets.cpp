#include "fleet/LanTargets.h"

#include <QString>
#include <algorithm>

#include "fleet/FleetSocket.h"
#include "fleet/Request.h"
#include "protocol/HostText.h"

namespace fleet {

std::vector<Endpoint> LanEndpoints(const std::vector<Target>& targets,
                                   const std::optional<AddressRange>& range, std::uint16_t port,
                                   links::UdpTransport& transport,
                                   std::vector<std::string>& names) {
    std::vector<Endpoint> endpoints;
    if (range) {
        endpoints.reserve(static_cast<std::size_t>(range->Size()));
        names.reserve(static_cast<std::size_t>(range->Size()));
        // A network's broadcast address reaches every clock of it at once: nothing goes there.
        if (const auto why = RangeNotOneClock(*range)) throw UsageError(*why + ": nothing sent");
        for (std::uint64_t a = range->first; a <= range->last; ++a) {
            endpoints.push_back({static_cast<std::uint32_t>(a), port});
            names.push_back(ntp::FormatHostPort(static_cast<std::uint32_t>(a), port));
        }
        return endpoints;
    }
    endpoints.reserve(targets.size());
    names.reserve(targets.size());
    for (const Target& t : targets) {
        std::optional<std::uint32_t> address = ParseIpv4(t.host);
        if (!address) address = transport.Lookup(QString::fromStdString(t.host));
        if (!address) throw UsageError("host '" + t.host + "' cannot be resolved");
        // A datagram to it reaches every listener (a password with it) or none: one clock only.
        if (const auto why = NotOneClock(*address)) {
            throw UsageError("host '" + t.host + "' is " + *why +
                             ", not one clock's: nothing sent");
        }
        endpoints.push_back({*address, t.port});
        names.push_back(t.Name());
    }
    return endpoints;
}

std::size_t ReceiveBytesFor(int parallel) {
    return std::max<std::size_t>(256 * 1024,
                                 2 * static_cast<std::size_t>(parallel) * kReceiveBytesPerReply);
}

RunSettings LanRunSettings(int timeoutMs, int retries, int parallel, double rate,
                           std::size_t receiveBufferBytes) {
    const std::size_t fits = std::max<std::size_t>(1, receiveBufferBytes / kReceiveBytesPerReply);
    return {timeoutMs, retries,
            static_cast<int>(std::min(static_cast<std::size_t>(parallel), fits)), rate};
}

std::string LocalPortTakenText(std::uint16_t localPort) {
    return " (a copy of the window?): the requests go out from another port, and a clock "
           "that answers to port " +
           std::to_string(localPort) + " sends its replies to that program";
}

}  // namespace fleet
