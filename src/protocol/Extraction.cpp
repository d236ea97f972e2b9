/*
 * Reduces the raw bytes in RecvBuf to one flat reply in the shared exchange state. Both extractors
 * build it in a local array and touch the state only once a start byte was found, so noise leaves
 * the earlier ReplyLen standing. RecvBuf must be filled first, which the LAN intake does itself.
 */
#include "protocol/Extraction.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "protocol/Frames.h"

namespace ntp {

void ExtractSerialReply(ExchangeState& state) {
    std::array<std::uint8_t, kRecvBufSize> out{};
    static_assert(kSerialLink.scanLength == kRecvBufSize);
    std::uint32_t count = 0;
    bool copying = false;
    for (const std::uint8_t b : state.RecvBuf) {
        if (!copying) {
            if (b == kReplyStartByte) {
                out[count++] = b;
                copying = true;
            }
        } else if (b == kEndByte) {
            // Bytes up to the next start byte are now dropped: A0 30 FF 41 A0 31 FF gives A0 30 00
            // A0 31 00, length 6.
            out[count++] = 0x00;
            copying = false;
        } else {
            out[count++] = b;
        }
    }
    if (count > 0) {
        state.ReplyLen = count;
        state.ReplyFlag = 1;
        if (state.DecodePending) state.ReplyCopy = out;
    }
}

void ExtractLanReply(ExchangeState& state) {
    std::array<std::uint8_t, kLanScanLength> out{};
    std::uint32_t count = 0;
    bool copying = false;
    for (std::size_t i = 0; i < kLanScanLength; ++i) {
        const std::uint8_t b = state.RecvBuf[i];
        if (!copying) {
            if (b == kReplyStartByte) {
                out[count++] = b;
                copying = true;
            }
        } else if (b == kEndByte) {
            // Copying stays on, so a trailer after the end byte is kept too.
            out[count++] = 0x00;
        } else if (b != 0x00) {
            out[count++] = b;
        }
    }
    if (count > 0) {
        state.ReplyLen = count;
        if (state.DecodePending) std::copy(out.begin(), out.end(), state.ReplyCopy.begin());
    }
}

DatagramIntake TakeLanDatagram(ExchangeState& state, std::span<const std::uint8_t> datagram) {
    if (datagram.size() > kLanLink.longestDatagram) return DatagramIntake::TooLong;
    std::copy(datagram.begin(), datagram.end(), state.RecvBuf.begin());
    if (!datagram.empty()) state.ReplyFlag = 1;
    // With ReplyFlag still set from before, even an empty datagram rescans RecvBuf.
    if (state.ReplyFlag) ExtractLanReply(state);
    return DatagramIntake::Taken;
}

}  // namespace ntp
