#pragma once
// Commissioning a building: for each row of the plan not yet done in the record, in order, wait
// for exactly one new clock at the factory address (or on the serial line), make sure nothing
// answers at the row's address yet (a clock there holding exactly the row's values is the row's,
// found in place), write the profile and the row's values with the clock's own address last, read
// the clock back at its new address, and append the outcome to the record, which the run holds
// for itself alone.

#include <string>
#include <string_view>
#include <vector>

#include "fleet/Plan.h"
#include "fleet/Request.h"
#include "fleet/SerialRunner.h"
#include "fleet/Stop.h"
#include "fleet/UdpRunner.h"
#include "links/UdpTransport.h"

namespace fleet {

// Runs the commissioning of c.commission; the exit status. serial: the open line with --serial,
// else nothing. transport: bound, for the LAN exchanges and the clash checks. stop: the first
// lets the row under way end and starts no other, the second ends its exchange at once.
int RunCommission(const Config& c, links::UdpTransport& transport, SerialRunner* serial,
                  std::string_view password, Stop& stop);

// The rows' addresses that no clock may take, as a run refuses them: the factory address (0: not
// known) and this computer's own. By the line of the row.
std::vector<PlanProblem> AddressProblems(const Plan& plan, std::uint32_t factory);

// Whether an address lies on a network of this computer (loopback included): a clock there is
// reached without a router.
bool OnLocalNetwork(std::uint32_t address);

}  // namespace fleet
