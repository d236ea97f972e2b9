#pragma once
// What each command sends to every target and how it makes a target's judgement its result:
// read (and the read-all of verify and scan), verify, set-defaults, passwd and scan. The
// command-line tool and the building window both judge a clock through these, so that a clock is
// never judged differently by the two. Standard C++ and the fleet's values; no I/O.

#include <string>
#include <string_view>
#include <vector>

#include "fleet/Exchange.h"
#include "fleet/Result.h"

namespace fleet {

// The read-all that read, verify and scan send.
std::vector<Request> ReadRequests(bool nonVolatile, std::string_view password);
// The set-defaults frame; the password change (over the LAN only).
std::vector<Request> SetDefaultsRequests(bool nonVolatile, std::string_view password);
std::vector<Request> PasswdRequests(bool nonVolatile, std::string_view password,
                                    std::string_view newPassword);

// Each request's frame built once, so that a value no frame can carry stops the run before
// anything is sent (UsageError naming the request).
std::vector<Request> Checked(ntp::Link link, std::vector<Request> requests);

// The result of a judgement as it stands, the passwords held masked in its detail (read, passwd,
// scan).
TargetResult PlainResult(const std::string& name, Judgement j);
// verify: a clock that answered, compared with the values expected (differ: by parameter); the
// values read are left out.
TargetResult VerifyResult(const std::string& name, Judgement j, const ParameterSet& expected);
// set-defaults: ok only when the reply shows the factory's network values; otherwise each
// parameter that differs, as the clock says it holds it beside the factory value.
TargetResult SetDefaultsResult(const std::string& name, Judgement j);

// Whether a scan lists the address: it answered something.
bool ScanListed(Outcome outcome);

}  // namespace fleet
