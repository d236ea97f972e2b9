// --dry-run: the frames each target would get, and nothing sent.

#include <cstdio>
#include <functional>
#include <string>

#include "Commands.h"
#include "Output.h"
#include "Session.h"
#include "fleet/Report.h"
#include "fleet/Stop.h"
#include "fleet/Text.h"
#include "platform/WindowsConsole.h"
#include "protocol/ExchangeState.h"
#include "protocol/FrameTrace.h"
#include "protocol/HostText.h"

namespace cli {

namespace {

// Each target's name in turn to show; false when Ctrl-C stopped the walk. A range is walked,
// not listed first.
bool EveryTarget(const fleet::Config& c, const std::function<void(const std::string&)>& show) {
    // Looks for Ctrl-C before each name, not after it, so a stop takes effect between two targets
    // and the lines of one target are not cut short.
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

// Builds the frames once, since they are the same for the whole run, and prints them again under
// each target's name. framesOf gets the config and the password to put into the frames.
int DryRun(const fleet::Config& c,
           std::vector<fleet::Bytes> (*framesOf)(const fleet::Config&, std::string_view)) {
    // Asterisks at the longest password length take the password's place, so the frames can be
    // built without asking for one.
    const std::string placeholder(ntp::kPasswordMaxLength, '*');
    const std::vector<fleet::Bytes> frames = framesOf(c, placeholder);
    const char* linkName = c.Serial() ? "serial" : "udp";
    // Written as every other output of the tool is (UTF-16 to a Windows console).
    const auto print = [](const std::string& line) { platform::WriteText(stdout, line + '\n'); };
    const bool whole = EveryTarget(c, [&](const std::string& name) {
        for (const fleet::Bytes& frame : frames) {
            print(ntp::trace::FormatFrame("dry-run", linkName, fleet::EscapedControls(name),
                                          ntp::trace::Direction::Sent, frame));
        }
    });
    if (!whole) {
        PrintToStderr("interrupted: the dry run stopped; nothing sent");
        return fleet::kExitInterrupted;
    }
    const std::size_t n = c.TargetCount();
    const auto count = [](std::size_t k, const char* what) {
        return std::to_string(k) + " " + what + (k == 1 ? "" : "s");
    };
    print("dry run: " + count(frames.size(), "frame") + " to each of " + count(n, "target") +
          ", nothing sent");
    // A write's frames depend on what the clock holds, which a dry run does not read, so this line
    // explains the '?' in the trace above. c.verify is true unless --no-verify was given.
    if (c.command == fleet::CommandKind::Write) {
        print(std::string("dry run: each clock is read first; '?' stands for a value it holds, "
                          "written back as it is") +
              (c.verify ? "; then it is read back" : ""));
    }
    return fleet::kExitOk;
}

}  // namespace cli
