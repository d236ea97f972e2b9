#pragma once
// The run that read, verify, set-defaults, passwd and scan share: the same requests to every
// target (over the LAN at once, or on the serial line), each target's judgement made a result
// as the command says, the results streamed as JSON lines when asked, the passwords wiped.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Session.h"
#include "fleet/Exchange.h"
#include "fleet/Judging.h"
#include "fleet/Result.h"

namespace cli {

// What a command makes of the shared run.
struct Judging {
    std::vector<fleet::Request> requests;
    // One target's result from its judgement, its detail masked (PlainResult masks it).
    std::function<fleet::TargetResult(const std::string& name, fleet::Judgement j)> result;
    // Whether the target is listed at all (scan: only the addresses that answered).
    std::function<bool(fleet::Outcome)> listed = [](fleet::Outcome) { return true; };
};

struct RunEnd {
    std::vector<fleet::TargetResult> results;  // details masked
    std::size_t asked = 0;                     // the targets the run was given
    std::size_t notAsked = 0;                  // of them, those it never reached
    bool interrupted = false;
};

// The result of a judgement as it stands, the passwords held masked in its detail.
using fleet::PlainResult;

// Runs the requests of judging at every target of the session (prepared).
RunEnd RunJudged(Session& s, const Judging& judging);

// The results masked and counted as RunEnd has them; the passwords wiped.
RunEnd Ended(std::vector<fleet::TargetResult> results, std::size_t asked);

// The end of the run printed; its exit status (interrupted: 130).
int Finish(const fleet::Config& c, const RunEnd& end, const std::string& summary);

// RunJudged, and its end printed with the command's summary; the exit status.
int RunAndFinish(Session& s, const Judging& judging);

// The bytes of each request on the config's link.
std::vector<fleet::Bytes> FramesOf(const fleet::Config& c,
                                   const std::vector<fleet::Request>& requests);

}  // namespace cli
