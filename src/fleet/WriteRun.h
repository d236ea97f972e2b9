#pragma once
// The write command on its links: each clock read, given all twelve values at once (the
// combined LAN write-all frame, or the serial write-all's twelve frames) and read back.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/Profile.h"
#include "fleet/SerialRunner.h"
#include "fleet/UdpRunner.h"

namespace fleet {

struct WriteOptions {
    ParameterSet values;  // what to write; the rest stays as the clock holds it
    bool nonVolatile = true;
    std::string_view password;  // a view of the one buffer the password is kept in
    bool verify = true;         // read back and compare (--no-verify: not)
};

// Asked between the steps: true once Ctrl-C has come; the next step is not started.
using StopAsked = std::function<bool()>;

// The read before writing as the write goes on from it: a clock holding values outside their
// ranges (a bad reply) is written when given gives every one of them, else the read stays a bad
// reply whose detail names the first parameter given lacks, the clock's value, and that giver
// must give it.
Judgement ReadToWriteOver(const Judgement& read, const ParameterSet& given,
                          std::string_view giver = "the profile");

// "192.168.0.60:80"
std::string EndpointText(const Endpoint& e);

// What a clock is refused with when something answers at the address it is to take: at,
// "HOST:PORT".
std::string ClashDetail(const std::string& at);

// Over the LAN, every target at once, step by step: the reads, the write-alls, the read-backs.
// A clock given a new address of its own is read back there. Ctrl-C before a clock's read-back has
// started leaves it written, not verified (interrupted: partly done).
std::vector<TargetResult> WriteOverLan(UdpRunner& runner, const std::vector<Endpoint>& endpoints,
                                       const std::vector<std::string>& names,
                                       const WriteOptions& options, const StopAsked& stopped);

// The clock on the serial line.
TargetResult WriteOverSerial(SerialRunner& runner, const std::string& name,
                             const WriteOptions& options, const StopAsked& stopped);

}  // namespace fleet
