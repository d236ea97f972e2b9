/*
 * Sends a command's requests to its targets and turns the judgements into results, counts and an
 * exit status. RunJudged takes the serial line or the LAN, and both give judgements in the order
 * of s.names, so one index serves names, endpoints and judgements. The secret store has to stay
 * filled until the last exchange is over and the details are masked; only then is it wiped. Finish
 * prints what RunJudged or Ended returns, and RunAndFinish joins the two steps for commands that
 * need nothing in between.
 */
#include "Exchanges.h"

#include "Output.h"
#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/SerialRunner.h"
#include "fleet/Stop.h"

namespace cli {

using fleet::Judgement;
using fleet::Outcome;
using fleet::ResultKind;
using fleet::TargetResult;

namespace {

// One line means one clock, so the vector has a single judgement. A device that does not open ends
// the command with RunFailed, not with a failed target.
std::vector<Judgement> OverSerial(Session& s, const Judging& judging) {
    fleet::SerialRunner runner(s.trace, s.secrets);
    std::string error;
    if (!runner.Open(*s.config.serial, error)) throw RunFailed(error);
    return {runner.Run(judging.requests, Session::Stopped)};
}

std::vector<Judgement> OverLan(Session& s, const Judging& judging) {
    const fleet::Config& c = s.config;
    std::vector<Judgement> judgements;
    s.WithLanRunner([&](fleet::UdpRunner& runner) {
        if (c.jsonLines) {
            // Called as a target ends, so JSON lines appear while others are still waiting. It
            // works on a copy of the judgement; the original stays for the results made later in
            // RunJudged.
            runner.finished = [&](std::size_t target, const Judgement& j) {
                if (!judging.listed(j.outcome)) return;
                const TargetResult r = judging.result(s.names[target], j);
                if (Shown(c, r)) fleet::WriteJsonLine(stdout, r);
            };
        }
        if (!Session::Stopped()) {
            judgements = runner.Run(s.endpoints, judging.requests);
        } else {
            // A stop that came before the run still gives one judgement per endpoint, which keeps
            // the indexes in step with s.names and lets the targets be counted as not asked.
            judgements.assign(s.endpoints.size(),
                              Judgement{Outcome::NotStarted, "not started", {}});
        }
    });
    if (c.jsonLines) {
        for (std::size_t i = 0; i < judgements.size(); ++i) {
            // The targets the run never reached (no line came for them while it ran).
            if (judgements[i].outcome != Outcome::NotStarted ||
                !judging.listed(Outcome::NotStarted))
                continue;
            const TargetResult r = judging.result(s.names[i], judgements[i]);
            if (Shown(c, r)) fleet::WriteJsonLine(stdout, r);
        }
    }
    return judgements;
}

}  // namespace

RunEnd RunJudged(Session& s, const Judging& judging) {
    const bool serial = s.config.Serial();
    std::vector<Judgement> judgements = serial ? OverSerial(s, judging) : OverLan(s, judging);
    RunEnd end;
    end.asked = serial ? 1 : s.endpoints.size();
    end.interrupted = Session::Stopped();
    // Counted first so that reserve fits: a scan may cover thousands of addresses and list a
    // handful.
    std::size_t listed = 0;
    for (const Judgement& j : judgements) listed += judging.listed(j.outcome);
    end.results.reserve(listed);
    for (std::size_t i = 0; i < judgements.size(); ++i) {
        // Counted before the filter, so targets that are not listed are still in notAsked.
        end.notAsked += judgements[i].outcome == Outcome::NotStarted;
        if (!judging.listed(judgements[i].outcome)) continue;
        // Each judgement moves into its result (details masked): a fleet's is held once.
        end.results.push_back(judging.result(s.names[i], std::move(judgements[i])));
    }
    // Swapping with an empty vector gives the memory back at once, where clear() would keep the
    // capacity.
    std::vector<Judgement>().swap(judgements);
    // The last exchange is over and the details are masked: the passwords go.
    fleet::SecretStore::Get().Wipe();
    return end;
}

// For results that did not come from RunJudged. The details are masked in the loop, before the
// wipe, because the masking works from the passwords still held.
RunEnd Ended(std::vector<TargetResult> results, std::size_t asked) {
    RunEnd end;
    end.asked = asked;
    end.interrupted = Session::Stopped();
    for (TargetResult& r : results) {
        r.detail = fleet::MaskedSecrets(std::move(r.detail));
        end.notAsked += r.kind == ResultKind::NotStarted;
    }
    end.results = std::move(results);
    fleet::SecretStore::Get().Wipe();
    return end;
}

int Finish(const fleet::Config& c, const RunEnd& end, const std::string& summary) {
    // An interruption outranks the results: even if all those that came in are ok, the status is
    // the interrupted one. PrintResults gets the same value that is returned.
    const int exit =
        end.interrupted ? fleet::kExitInterrupted : fleet::ExitStatus(c.command, end.results);
    PrintResults(c, end.results, summary, end.asked, exit);
    return exit;
}

int RunAndFinish(Session& s, const Judging& judging) {
    const RunEnd end = RunJudged(s, judging);
    return Finish(s.config, end, fleet::Summary(s.config.command, end.results, end.asked));
}

// Gives one frame per request, in the order of the requests.
std::vector<fleet::Bytes> FramesOf(const fleet::Config& c,
                                   const std::vector<fleet::Request>& requests) {
    std::vector<fleet::Bytes> frames;
    for (const fleet::Request& r : requests) {
        frames.push_back(fleet::FrameBytes(r, c.Serial() ? ntp::Link::Serial : ntp::Link::Lan));
    }
    return frames;
}

}  // namespace cli
