// passwd: the write password changed (over the LAN only).

#include "Commands.h"
#include "Exchanges.h"

namespace cli {

namespace {

std::vector<fleet::Request> PasswdRequests(const fleet::Config& c, std::string_view password,
                                           std::string_view newPassword) {
    return Checked(c, fleet::PasswdRequests(c.nonVolatile, password, newPassword));
}

}  // namespace

std::vector<fleet::Bytes> PasswdFrames(const fleet::Config& c, std::string_view password) {
    return FramesOf(c, PasswdRequests(c, password, password));
}

int RunPasswd(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    return RunAndFinish(s, {PasswdRequests(c, s.password, s.newPassword), PlainResult});
}

}  // namespace cli
