// read (and the read-all that verify and scan make): the twelve parameters of every target.

#include "Commands.h"
#include "Exchanges.h"

namespace cli {

std::vector<fleet::Request> ReadRequests(const fleet::Config& c, std::string_view password) {
    return fleet::ReadRequests(c.nonVolatile, password);
}

std::vector<fleet::Bytes> ReadFrames(const fleet::Config& c, std::string_view password) {
    return FramesOf(c, ReadRequests(c, password));
}

int RunRead(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    return RunAndFinish(s, {ReadRequests(c, s.password), PlainResult});
}

}  // namespace cli
