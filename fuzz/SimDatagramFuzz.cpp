// The simulated clock's answer to an arbitrary UDP datagram, twice on the same clock (the first
// request may have changed its values), with the log line the simulator writes for request and
// reply. Then the same bytes as one serial frame.

#include <cstddef>
#include <cstdint>

#include "ClockModel.h"
#include "FuzzCheck.h"
#include "protocol/Password.h"

namespace {

void Log(ntpsim::ByteView bytes) {
    const std::vector<bool> hidden = ntpsim::PasswordBytes(bytes);
    FUZZ_CHECK(hidden.size() == bytes.size());
    (void)ntpsim::FormatHex(bytes, hidden);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ntpsim::ByteView request(data, size);
    ntpsim::ClockModel clock;
    for (int round = 0; round < 2; ++round) {
        Log(request);
        const ntpsim::Answer answer = clock.Respond(ntpsim::SimLink::Udp, request);
        Log(answer.reply);
        for (const char c : answer.description) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
    }
    clock.PowerCycle();
    FUZZ_CHECK(ntp::FitsPasswordRule(clock.WritePassword()));
    const ntpsim::Answer serial = clock.Respond(ntpsim::SimLink::Serial, request);
    Log(serial.reply);
    return 0;
}
