#pragma once
// What a link's reply extraction keeps on arbitrary received bytes: the input fills RecvBuf from
// index 0 (the rest stays zero), once with a read-all reply awaited and once without. The
// targets of both links run it.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "protocol/ExchangeState.h"
#include "protocol/Extraction.h"
#include "protocol/Frames.h"
#include "protocol/LinkFacts.h"

inline void CheckExtraction(const std::uint8_t* data, std::size_t size, ntp::Link link) {
    const std::size_t n = std::min(size, ntp::kRecvBufSize);
    const std::size_t scan = ntp::FactsOf(link).scanLength;
    const auto untouched = [](std::uint8_t b) { return b == 0xEE; };
    for (const std::uint8_t pending : {0, 1}) {
        ntp::ExchangeState state;
        std::copy(data, data + n, state.RecvBuf.begin());
        state.ReplyCopy.fill(0xEE);
        state.DecodePending = pending;
        const auto received = state.RecvBuf;
        if (link == ntp::Link::Serial) {
            ntp::ExtractSerialReply(state);
        } else {
            ntp::ExtractLanReply(state);
        }

        FUZZ_CHECK(state.RecvBuf == received);
        const auto scanned = received.begin() + static_cast<std::ptrdiff_t>(scan);
        const bool anyStart = std::find(received.begin(), scanned, ntp::kReplyStartByte) != scanned;
        FUZZ_CHECK(anyStart == (state.ReplyLen > 0));
        FUZZ_CHECK(state.ReplyLen <= scan);
        // Over the LAN the flag is the data event's to set.
        FUZZ_CHECK(state.ReplyFlag == (link == ntp::Link::Serial && anyStart ? 1 : 0));
        // Nothing behind the scanned bytes is ever written.
        const auto copied = state.ReplyCopy.begin() + static_cast<std::ptrdiff_t>(scan);
        FUZZ_CHECK(std::all_of(copied, state.ReplyCopy.end(), untouched));
        if (pending == 0 || !anyStart) {
            FUZZ_CHECK(std::all_of(state.ReplyCopy.begin(), state.ReplyCopy.end(), untouched));
        } else {
            // The reply starts with its start byte, never holds an end byte, and is zero behind
            // its length.
            FUZZ_CHECK(state.ReplyCopy[0] == ntp::kReplyStartByte);
            FUZZ_CHECK(std::find(state.ReplyCopy.begin(), copied, ntp::kEndByte) == copied);
            FUZZ_CHECK(std::all_of(state.ReplyCopy.begin() + state.ReplyLen, copied,
                                   [](std::uint8_t b) { return b == 0; }));
        }
    }
}
