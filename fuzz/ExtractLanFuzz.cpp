// The LAN reply extraction on an arbitrary datagram: the input fills RecvBuf from index 0 (the
// rest stays zero), once with a read-all reply awaited and once without.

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
        ntp::ExtractLanReply(state);

        FUZZ_CHECK(state.RecvBuf == received);
        const auto scanned = received.begin() + ntp::kLanScanLength;
        const bool anyStart = std::find(received.begin(), scanned, ntp::kReplyStartByte) != scanned;
        FUZZ_CHECK(anyStart == (state.ReplyLen > 0));
        FUZZ_CHECK(state.ReplyLen <= ntp::kLanScanLength);
        FUZZ_CHECK(state.ReplyFlag == 0);  // the data event's to set
        // Nothing behind the scanned bytes is ever written.
        FUZZ_CHECK(std::all_of(state.ReplyCopy.begin() + ntp::kLanScanLength, state.ReplyCopy.end(),
                               [](std::uint8_t b) { return b == 0xEE; }));
        if (pending == 0 || !anyStart) {
            FUZZ_CHECK(std::all_of(state.ReplyCopy.begin(), state.ReplyCopy.end(),
                                   [](std::uint8_t b) { return b == 0xEE; }));
        } else {
            FUZZ_CHECK(state.ReplyCopy[0] == ntp::kReplyStartByte);
            const auto copied = state.ReplyCopy.begin() + ntp::kLanScanLength;
            FUZZ_CHECK(std::find(state.ReplyCopy.begin(), copied, ntp::kEndByte) == copied);
            FUZZ_CHECK(std::all_of(state.ReplyCopy.begin() + state.ReplyLen, copied,
                                   [](std::uint8_t b) { return b == 0; }));
        }
    }
    return 0;
}
