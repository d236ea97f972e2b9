#include "protocol/Extraction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "protocol/Frames.h"

namespace ntp {

namespace {

// Where the extracted bytes go: straight into ReplyCopy while DecodePending (its first kept
// bytes cleared when the first byte comes, so that ReplyCopy is untouched when nothing is
// extracted), else only counted. No other copy of a reply, and of the password trailer it may
// end in, is made.
class Extracted {
  public:
    Extracted(ExchangeState& state, std::size_t kept)
        : out_(state.DecodePending ? state.ReplyCopy.data() : nullptr), kept_(kept) {}
    void Put(std::uint8_t b) {
        if (out_) {
            if (count_ == 0) std::fill_n(out_, kept_, std::uint8_t{0});
            out_[count_] = b;
        }
        ++count_;
    }
    std::uint32_t Count() const { return count_; }

  private:
    std::uint8_t* out_;
    std::size_t kept_;
    std::uint32_t count_ = 0;
};

// The reply in the scanned bytes, into out: from the first start byte on, each end byte stored as
// a zero byte. On the serial line the bytes after an end byte are line noise up to the next start
// byte and a zero byte within a frame is kept; a LAN datagram's every non-zero byte after its
// first start byte is taken.
void Extract(std::span<const std::uint8_t> scanned, Extracted& out, Link link) {
    const bool serial = link == Link::Serial;
    bool copying = false;
    for (const std::uint8_t b : scanned) {
        if (!copying) {
            if (b == kReplyStartByte) {
                out.Put(b);
                copying = true;
            }
        } else if (b == kEndByte) {
            out.Put(0x00);
            copying = !serial;
        } else if (serial || b != 0x00) {
            out.Put(b);
        }
    }
}

}  // namespace

void ExtractSerialReply(ExchangeState& state) {
    static_assert(kSerialLink.scanLength == kRecvBufSize);
    Extracted out(state, state.ReplyCopy.size());
    Extract(state.RecvBuf, out, Link::Serial);
    if (out.Count() > 0) {
        state.ReplyLen = out.Count();
        state.ReplyFlag = 1;
    }
}

void ExtractLanReply(ExchangeState& state) {
    static_assert(kLanScanLength <= kRecvBufSize);
    Extracted out(state, kLanScanLength);
    Extract(std::span(state.RecvBuf).first(kLanScanLength), out, Link::Lan);
    if (out.Count() > 0) state.ReplyLen = out.Count();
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
