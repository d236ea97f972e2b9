// passwd: the write password changed (over the LAN only).

#include "Commands.h"
#include "Exchanges.h"
#include "fleet/Report.h"

namespace cli {

namespace {

std::vector<fleet::Request> PasswdRequests(const fleet::Config& c, std::string_view password,
                                           std::string_view newPassword) {
    fleet::Request r;
    r.operation = fleet::Operation::ChangePassword;
    r.nonVolatile = c.nonVolatile;
    r.password = password;
    r.newPassword = newPassword;
    return Checked(c, {r});
}

}  // namespace

std::vector<fleet::Bytes> PasswdFrames(const fleet::Config& c, std::string_view password) {
    return {fleet::FrameBytes(PasswdRequests(c, password, password).front(),
                              c.Serial() ? ntp::Link::Serial : ntp::Link::Lan)};
}

int RunPasswd(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    const RunEnd end = RunJudged(s, {PasswdRequests(c, s.password, s.newPassword), PlainResult});
    return Finish(c, end, fleet::Summary(c.command, end.results, end.asked));
}

}  // namespace cli
