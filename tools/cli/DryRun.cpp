// --dry-run: the frames each target would get, and nothing sent.

#include <cstdio>
#include <functional>

#include "Commands.h"
#include "Output.h"
#include "Session.h"
#include "fleet/Report.h"
#include "fleet/Stop.h"
#include "fleet/Text.h"
#include "protocol/ExchangeState.h"
#include "protocol/FrameTrace.h"
#include "protocol/HostText.h"

namespace cli {

namespace {

// Each target's name in turn to show; false when Ctrl-C stopped the walk. A range is walked,
// not listed first.
bool EveryTarget(const fleet::Config& c, const std::function<void(const std::string&)>& show) {
    const auto one = [&](const std::string& name) {
        if (Session::Stopped()) return false;
        show(name);
        return true;
    };
    if (c.range) {
        for (std::uint64_t a = c.range->first; a <= c.range->last; ++a) {
            if (!one(ntp::FormatHostPort(static_cast<std::uint32_t>(a), c.port))) return false;
        }
        return true;
    }
    for (const std::string& name : TargetNames(c)) {
        if (!one(name)) return false;
    }
    return true;
}

}  // namespace

int DryRun(const fleet::Config& c,
           std::vector<fleet::Bytes> (*framesOf)(const fleet::Config&, std::string_view)) {
    const std::string placeholder(ntp::kPasswordMaxLength, '*');
    const std::vector<fleet::Bytes> frames = framesOf(c, placeholder);
    const char* linkName = c.Serial() ? "serial" : "udp";
    const bool whole = EveryTarget(c, [&](const std::string& name) {
        for (const fleet::Bytes& frame : frames) {
            std::printf("%s\n",
                        ntp::trace::FormatFrame("dry-run", linkName, fleet::EscapedControls(name),
                                                ntp::trace::Direction::Sent, frame)
                            .c_str());
        }
    });
    if (!whole) {
        PrintToStderr("interrupted: the dry run stopped; nothing sent");
        return fleet::kExitInterrupted;
    }
    const std::size_t n = c.TargetCount();
    std::printf("dry run: %zu frame%s to each of %zu target%s, nothing sent\n", frames.size(),
                frames.size() == 1 ? "" : "s", n, n == 1 ? "" : "s");
    if (c.command == fleet::CommandKind::Write) {
        std::printf(
            "dry run: each clock is read first; '?' stands for a value it holds, written "
            "back as it is%s\n",
            c.verify ? "; then it is read back" : "");
    }
    return fleet::kExitOk;
}

}  // namespace cli
