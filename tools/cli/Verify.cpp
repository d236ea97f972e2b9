// verify: every target read and compared with the values expected (a profile, options).

#include "Commands.h"
#include "Exchanges.h"

namespace cli {

int RunVerify(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    const auto compared = [&c](const std::string& name, fleet::Judgement j) {
        return fleet::VerifyResult(name, std::move(j), c.values);
    };
    return RunAndFinish(s, {ReadRequests(c, s.password), compared});
}

}  // namespace cli
