// The serial reply extraction on arbitrary received bytes: the input fills RecvBuf from index 0
// (the rest stays zero), once with a read-all reply awaited and once without.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "protocol/ExchangeState.h"
#include "protocol/Extraction.h"
#include "protocol/Frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min(size, ntp::kRecvBufSize);
    for (const std::uint8_t pending : {0, 1}) {
        ntp::ExchangeState state;
        std::copy(data, data + n, state.RecvBuf.begin());
        state.ReplyCopy.fill(0xEE);
        state.DecodePending = pending;
        const auto received = state.RecvBuf;
        ntp::ExtractSerialReply(state);

        FUZZ_CHECK(state.RecvBuf == received);
        const bool anyStart =
            std::find(received.begin(), received.end(), ntp::kReplyStartByte) != received.end();
        FUZZ_CHECK(anyStart == (state.ReplyLen > 0));
        FUZZ_CHECK(state.ReplyLen <= ntp::kRecvBufSize);
        FUZZ_CHECK(state.ReplyFlag == (anyStart ? 1 : 0));
        if (pending == 0 || !anyStart) {
            FUZZ_CHECK(std::all_of(state.ReplyCopy.begin(), state.ReplyCopy.end(),
                                   [](std::uint8_t b) { return b == 0xEE; }));
        } else {
            // The reply starts with its start byte, never holds an end byte, and is zero behind
            // its length.
            FUZZ_CHECK(state.ReplyCopy[0] == ntp::kReplyStartByte);
            FUZZ_CHECK(std::find(state.ReplyCopy.begin(), state.ReplyCopy.end(), ntp::kEndByte) ==
                       state.ReplyCopy.end());
            FUZZ_CHECK(std::all_of(state.ReplyCopy.begin() + state.ReplyLen, state.ReplyCopy.end(),
                                   [](std::uint8_t b) { return b == 0; }));
        }
    }
    return 0;
}
