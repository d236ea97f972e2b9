#pragma once
// What differs between the two links, in one place: the lengths of the replies the evaluation
// expects, how much of RecvBuf the extraction scans, how much of ReplyCopy the read-all decoding
// searches, the longest datagram the LAN link takes, and the password trailer's length.

#include <cstddef>
#include <cstdint>

#include "protocol/ExchangeState.h"
#include "protocol/Frames.h"

namespace ntp {

struct LinkFacts {
    std::uint32_t readAllReply;   // extracted length of a complete read-all reply
    std::uint32_t defaultsReply;  // ... of a complete set-defaults reply
    std::uint32_t writeAllReply;  // ... of the reply to the combined write-all (LAN only)
    std::size_t scanLength;       // leading bytes of RecvBuf the extraction scans
    std::size_t searchLimit;      // leading bytes of ReplyCopy the read-all decoding searches
    std::size_t longestDatagram;  // longest datagram taken into RecvBuf (LAN only)
    std::size_t trailerLength;    // password trailer after a frame's end byte (LAN only)
};

// Twelve frames of the read-all reply, four of set defaults; the whole buffer is scanned.
inline constexpr LinkFacts kSerialLink{140, 68, 0, kRecvBufSize, 140, 0, 0};
// One datagram of at most 1023 bytes; a longer one is refused before it is read.
inline constexpr LinkFacts kLanLink{107, 69, 117, 122, 117, 1023, kLanTrailerLength};
// No link marked: nothing arrives, and a decoding searches the whole buffer.
inline constexpr LinkFacts kNoLink{0, 0, 0, 0, kRecvBufSize, 0, 0};

constexpr const LinkFacts& FactsOf(Link link) {
    switch (link) {
        case Link::Serial:
            return kSerialLink;
        case Link::Lan:
            return kLanLink;
        case Link::None:
            break;
    }
    return kNoLink;
}

}  // namespace ntp
