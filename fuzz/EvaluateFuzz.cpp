// The evaluation of one exchange from an arbitrary state: mode flags, counters, the last serial
// write and the received bytes all come from the input. ReplyLen stays within the received
// buffer, as the extractions leave it (at most 1024); every other counter takes any value.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "protocol/Evaluation.h"
#include "protocol/ExchangeState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    ntp::ExchangeState s;
    const ntp::Link link =
        in.PickValueInArray({ntp::Link::None, ntp::Link::Serial, ntp::Link::Lan});
    s.WriteAllActive = in.ConsumeBool();
    s.ReadAllActive = in.ConsumeBool();
    s.SentFlag = in.ConsumeBool();
    s.ReplyFlag = in.ConsumeBool();
    s.DecodePending = in.ConsumeBool();
    s.DefaultsActive = in.ConsumeBool();
    s.SentTotal = in.ConsumeIntegral<std::uint32_t>();
    s.WriteAllLeft = in.ConsumeIntegral<std::uint32_t>();
    s.ReplyLen = in.ConsumeIntegralInRange<std::uint32_t>(0, ntp::kRecvBufSize);
    ntp::SerialWriteResult write;
    write.completed = in.ConsumeBool();
    write.bytesWritten = in.ConsumeIntegral<std::uint32_t>();
    ntp::SetPassword(s.CurPassword, "old");
    ntp::SetPassword(s.NewPassword, "new");
    const std::vector<std::uint8_t> received = in.ConsumeBytes<std::uint8_t>(ntp::kRecvBufSize);
    std::copy(received.begin(), received.end(), s.RecvBuf.begin());

    const ntp::ExchangeState before = s;
    const ntp::Verdict v = ntp::TextsOf(ntp::EvaluateExchange(s, link, write));

    // The buffers are only read.
    FUZZ_CHECK(s.RecvBuf == before.RecvBuf && s.SendBuf == before.SendBuf &&
               s.ReplyCopy == before.ReplyCopy);
    FUZZ_CHECK(s.ReplyLen == before.ReplyLen);
    FUZZ_CHECK(s.DecodePending == before.DecodePending);
    // A confirmed password change makes the new password the current one, and nothing else
    // changes the current password.
    if (v.passwordConfirmed) {
        FUZZ_CHECK(link == ntp::Link::Lan && v.message.has_value());
        FUZZ_CHECK(s.CurPassword == before.NewPassword);
    } else {
        FUZZ_CHECK(s.CurPassword == before.CurPassword);
    }
    FUZZ_CHECK(s.NewPassword == before.NewPassword);
    if (link == ntp::Link::None) {
        FUZZ_CHECK(!v.panel1 && !v.message);
    } else if (link == ntp::Link::Serial) {
        FUZZ_CHECK(!v.message);
        // Only a write-all that goes on keeps the panel's text.
        if (!v.panel1) FUZZ_CHECK(s.WriteAllActive == 1 && write.completed);
    } else {
        FUZZ_CHECK(v.panel1.has_value());
    }
    // A mode flag is never raised by the evaluation.
    FUZZ_CHECK(s.WriteAllActive <= before.WriteAllActive);
    FUZZ_CHECK(s.ReadAllActive <= before.ReadAllActive);
    FUZZ_CHECK(s.DefaultsActive <= before.DefaultsActive);
    FUZZ_CHECK(s.SentFlag <= before.SentFlag);
    FUZZ_CHECK(s.ReplyFlag <= before.ReplyFlag);
    return 0;
}
