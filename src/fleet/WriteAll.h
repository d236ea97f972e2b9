#pragma once
// A write that a clock takes whole or not at all, and whose "ok" means the clock holds it: the
// clock is read first, what is to be written is laid over what it holds, all twelve go out
// together, and the clock is read back and compared. The steps' requests and the judging of
// their outcomes; standard C++ only, the runners do the sending.

#include <optional>
#include <string>
#include <vector>

#include "fleet/Exchange.h"
#include "fleet/Profile.h"

namespace fleet {

// The combined LAN write-all frame that leaves the clock holding meant (all twelve values).
Request WriteAllRequest(const ParameterSet& meant, bool nonVolatile, std::string_view password);

// The order of the twelve single frames of a serial write-all: the window's (G M C S T N D Z H L
// X Y), but the clock's own address last when it changes.
std::vector<std::size_t> SerialWriteOrder(bool addressChanges);

// What the steps of one clock's write gave.
struct WriteSteps {
    Judgement read;                     // the read before writing
    std::optional<Judgement> write;     // absent: not sent (the read failed)
    std::optional<Judgement> readBack;  // absent: not made (--no-verify, or the write failed)
    ParameterSet meant;                 // what the clock should hold (all twelve)
    std::string readBackAt;             // where the read-back went, when not to the target itself
    std::string clashAt = {};  // the new address where something answers already: not written
    bool stopped = false;      // Ctrl-C came before the write (or the read-back) was started
};

// Whether the read-back goes ahead after the write's outcome: a lost reply does not prove the
// write lost (the read-back tells), a refused password or password change does.
bool ReadBackAfter(const Judgement& write);

// The target's result: ok only when the read-back equals what was meant, "differ" with each
// parameter that differs, otherwise the first step that failed, named in the detail.
TargetResult WriteResult(const std::string& target, const WriteSteps& steps);

}  // namespace fleet
