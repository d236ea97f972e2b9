// read (and the read-all that verify and scan make): the twelve parameters of every target.

#include "Commands.h"
#include "Exchanges.h"
#include "fleet/Report.h"

namespace cli {

std::vector<fleet::Request> ReadRequests(const fleet::Config& c, std::string_view password) {
    fleet::Request r;  // a read-all
    r.nonVolatile = c.nonVolatile;
    r.password = password;
    return {r};
}

std::vector<fleet::Bytes> ReadFrames(const fleet::Config& c, std::string_view password) {
    return {fleet::FrameBytes(ReadRequests(c, password).front(),
                              c.Serial() ? ntp::Link::Serial : ntp::Link::Lan)};
}

int RunRead(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    const RunEnd end = RunJudged(s, {ReadRequests(c, s.password), PlainResult});
    return Finish(c, end, fleet::Summary(c.command, end.results, end.asked));
}

}  // namespace cli
