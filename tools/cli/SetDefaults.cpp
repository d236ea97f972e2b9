// set-defaults: the clocks reset their network parameters.

#include "Commands.h"
#include "Exchanges.h"
#include "fleet/Report.h"

namespace cli {

namespace {

std::vector<fleet::Request> SetDefaultsRequests(const fleet::Config& c, std::string_view password) {
    fleet::Request r;
    r.operation = fleet::Operation::SetDefaults;
    r.nonVolatile = c.nonVolatile;
    r.password = password;
    return Checked(c, {r});
}

}  // namespace

std::vector<fleet::Bytes> SetDefaultsFrames(const fleet::Config& c, std::string_view password) {
    return {fleet::FrameBytes(SetDefaultsRequests(c, password).front(),
                              c.Serial() ? ntp::Link::Serial : ntp::Link::Lan)};
}

int RunSetDefaults(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    const RunEnd end = RunJudged(s, {SetDefaultsRequests(c, s.password), PlainResult});
    return Finish(c, end, fleet::Summary(c.command, end.results, end.asked));
}

}  // namespace cli
