// set-defaults: the clocks reset their network parameters.

#include "Commands.h"
#include "Exchanges.h"

namespace cli {

namespace {

std::vector<fleet::Request> SetDefaultsRequests(const fleet::Config& c, std::string_view password) {
    return Checked(c, fleet::SetDefaultsRequests(c.nonVolatile, password));
}

}  // namespace

std::vector<fleet::Bytes> SetDefaultsFrames(const fleet::Config& c, std::string_view password) {
    return FramesOf(c, SetDefaultsRequests(c, password));
}

int RunSetDefaults(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    return RunAndFinish(s, {SetDefaultsRequests(c, s.password), fleet::SetDefaultsResult});
}

}  // namespace cli
