#pragma once
// The LAN side's set-up that every program of the fleet makes the same way: the targets'
// addresses looked up and checked (one clock's each, before anything is sent), the socket's
// receive buffer for the exchanges in flight, and the runner's settings from the options.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet/Targets.h"
#include "fleet/UdpRunner.h"
#include "links/UdpTransport.h"

namespace fleet {

// Every target's endpoint and name, in order: every address of range at port, or each target
// (a name looked up through transport). Throws UsageError for a name that cannot be resolved and
// for an address that is no one clock's: nothing is sent then.
std::vector<Endpoint> LanEndpoints(const std::vector<Target>& targets,
                                   const std::optional<AddressRange>& range, std::uint16_t port,
                                   links::UdpTransport& transport, std::vector<std::string>& names);

// The receive buffer asked for: room for every reply in flight twice over (late replies,
// retries). The system may grant less (net.core.rmem_max); then fewer exchanges are in flight.
std::size_t ReceiveBytesFor(int parallel);

// The runner's settings: the in-flight limit held to what the granted buffer holds.
RunSettings LanRunSettings(int timeoutMs, int retries, int parallel, double rate,
                           std::size_t receiveBufferBytes);

// What is said when the local port is taken by another program (a copy of the window?), after
// "local UDP port N is taken by another program".
std::string LocalPortTakenText(std::uint16_t localPort);

}  // namespace fleet
