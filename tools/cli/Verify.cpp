// verify: every target read and compared with the values expected (a profile, options).

#include "Commands.h"
#include "Exchanges.h"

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
    return RunAndFinish(s, {ReadRequests(c, s.password), compared});
}

}  // namespace cli
