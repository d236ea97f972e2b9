// set-defaults: the clocks reset their network parameters.

#include "Commands.h"
#include "Exchanges.h"
#include "fleet/ReplyMatch.h"

namespace cli {

namespace {

std::vector<fleet::Request> SetDefaultsRequests(const fleet::Config& c, std::string_view password) {
    fleet::Request r;
    r.operation = fleet::Operation::SetDefaults;
    r.nonVolatile = c.nonVolatile;
    r.password = password;
    return Checked(c, {r});
}

// Ok only when the reply shows the factory's network values; otherwise each parameter that
// differs, as the clock says it holds it beside the factory value.
fleet::TargetResult SetDefaultsResult(const std::string& name, fleet::Judgement j) {
    fleet::TargetResult r = PlainResult(name, std::move(j));
    const fleet::Boxed<fleet::ParameterSet> held = std::move(r.values);
    r.values = std::nullopt;
    if (r.kind != fleet::ResultKind::Ok || !held) return r;
    r.differences = fleet::Compare(*held, fleet::FactoryNetworkValues());
    r.expectedName = "factory";
    if (!r.differences.empty()) {
        r.kind = fleet::ResultKind::Differ;
        r.detail = std::to_string(r.differences.size()) +
                   " of the network parameters not at the factory values in the reply";
    }
    return r;
}

}  // namespace

std::vector<fleet::Bytes> SetDefaultsFrames(const fleet::Config& c, std::string_view password) {
    return FramesOf(c, SetDefaultsRequests(c, password));
}

int RunSetDefaults(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    return RunAndFinish(s, {SetDefaultsRequests(c, s.password), SetDefaultsResult});
}

}  // namespace cli
