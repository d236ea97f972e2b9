// verify: every target read and compared with the values expected (a profile, options).

#include "Commands.h"
#include "Exchanges.h"
#include "fleet/Report.h"

namespace cli {

using fleet::ResultKind;
using fleet::TargetResult;

int RunVerify(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    const auto compared = [&c](const std::string& name, fleet::Judgement j) {
        TargetResult r = PlainResult(name, std::move(j));
        if (r.kind == ResultKind::Ok && r.values) {
            r.differences = fleet::Compare(*r.values, c.values);
            if (!r.differences.empty()) {
                r.kind = ResultKind::Differ;
                r.detail = std::to_string(r.differences.size()) + " differ";
            }
        }
        r.values.reset();
        return r;
    };
    const RunEnd end = RunJudged(s, {ReadRequests(c, s.password), compared});
    return Finish(c, end, fleet::Summary(c.command, end.results, end.asked));
}

}  // namespace cli
