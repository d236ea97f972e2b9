#include "protocol/Extraction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "protocol/Frames.h"

namespace ntp {

namespace {

// The reply in the scanned bytes, into out: from the first start byte on, each end byte stored as
// a zero byte. On the serial line the bytes after an end byte are line noise up to the next start
// byte and a zero byte within a frame is kept; a LAN datagram's every non-zero byte after its
// first start byte is taken. Returns the bytes extracted.
std::uint32_t Extract(std::span<const std::uint8_t> scanned, std::span<std::uint8_t> out,
                      Link link) {
    const bool serial = link == Link::Serial;
    std::uint32_t count = 0;
    bool copying = false;
    for (const std::uint8_t b : scanned) {
        if (!copying) {
            if (b == kReplyStartByte) {
                out[count++] = b;
                copying = true;
            }
        } else if (b == kEndByte) {
            out[count++] = 0x00;
            copying = !serial;
        } else if (serial || b != 0x00) {
            out[count++] = b;
        }
    }
    return count;
}

}  // namespace

void ExtractSerialReply(ExchangeState& state) {
    std::array<std::uint8_t, kRecvBufSize> out{};
    static_assert(kSerialLink.scanLength == kRecvBufSize);
    const std::uint32_t count = Extract(state.RecvBuf, out, Link::Serial);
    if (count > 0) {
        state.ReplyLen = count;
        state.ReplyFlag = 1;
        if (state.DecodePending) state.ReplyCopy = out;
    }
}

void ExtractLanReply(ExchangeState& state) {
    std::array<std::uint8_t, kLanScanLength> out{};
    const std::uint32_t count =
        Extract(std::span(state.RecvBuf).first(kLanScanLength), out, Link::Lan);
    if (count > 0) {
        state.ReplyLen = count;
        if (state.DecodePending) std::copy(out.begin(), out.end(), state.ReplyCopy.begin());
    }
}

DatagramIntake TakeLanDatagram(ExchangeState& state, std::span<const std::uint8_t> datagram) {
    if (datagram.size() > kLanLink.longestDatagram) return DatagramIntake::TooLong;
    std::copy(datagram.begin(), datagram.end(), state.RecvBuf.begin());
    if (!datagram.empty()) state.ReplyFlag = 1;
    if (state.ReplyFlag) ExtractLanReply(state);
    return DatagramIntake::Taken;
}

}  // namespace ntp
