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

// The reply lengths follow from the parameter table. A reply as the extraction leaves it keeps
// the start byte 0xA0 and the two bytes after it, and stands a 0x00 in place of each end byte.
inline constexpr std::size_t kFrameLead = 3;  // 0xA0 (or the kind byte) and "00"

// Bytes the parameters take in a reply, each its payload and `framing` bytes around it; those of
// the network group (set defaults) or all (read-all).
constexpr std::uint32_t ParametersLength(std::size_t framing, bool networkOnly) {
    std::size_t length = 0;
    for (const ParameterRow& row : kParameters) {
        if (!networkOnly || row.group == ParameterGroup::Network) length += framing + row.width;
    }
    return static_cast<std::uint32_t>(length);
}

// The serial link answers with a frame a parameter: lead, letter, payload, end byte.
inline constexpr std::size_t kSerialFraming = kFrameLead + 2;
// The LAN link answers with one frame: the lead, then a record a parameter (letter, payload, end
// byte) as in the combined write-all frame, then (but for a read-all) the password trailer.
inline constexpr std::size_t kLanFraming = 2;
inline constexpr auto kLanTrailer = static_cast<std::uint32_t>(kLanTrailerLength);
inline constexpr std::uint32_t kLanReadAllReply = kFrameLead + ParametersLength(kLanFraming, false);
// The reply to the write-all echoes the whole datagram.
inline constexpr std::uint32_t kLanWriteAllReply = kLanReadAllReply + kLanTrailer;

inline constexpr LinkFacts kSerialLink{
    .readAllReply = ParametersLength(kSerialFraming, false),
    .defaultsReply = ParametersLength(kSerialFraming, true),
    .writeAllReply = 0,
    .scanLength = kRecvBufSize,  // the whole buffer
    .searchLimit = ParametersLength(kSerialFraming, false),
    .longestDatagram = 0,
    .trailerLength = 0,
};
inline constexpr LinkFacts kLanLink{
    .readAllReply = kLanReadAllReply,
    .defaultsReply = kFrameLead + ParametersLength(kLanFraming, true) + kLanTrailer,
    .writeAllReply = kLanWriteAllReply,
    .scanLength = 122,  // the extraction's own buffer
    .searchLimit = kLanWriteAllReply,
    .longestDatagram = 1023,  // a longer one is refused before it is read
    .trailerLength = kLanTrailerLength,
};
// No link marked: nothing arrives, and a decoding searches the whole buffer.
inline constexpr LinkFacts kNoLink{0, 0, 0, 0, kRecvBufSize, 0, 0};

// Every reply fits the buffers it passes through: the write-all frame (as long as its echo) and
// its terminator SendBuf, the longest LAN reply the extraction's scan.
static_assert(kLanLink.writeAllReply + 1 <= kSendBufSize, "the write-all frame outgrows SendBuf");
static_assert(kLanLink.writeAllReply <= kLanLink.scanLength, "a LAN reply outgrows the scan");
static_assert(kSerialLink.readAllReply <= kRecvBufSize, "the serial read-all outgrows RecvBuf");

// The clock's replies to its twelve parameters. A row added to the table changes these lengths,
// and these lines with it.
static_assert(kSerialLink.readAllReply == 140 && kSerialLink.defaultsReply == 68);
static_assert(kLanLink.readAllReply == 107 && kLanLink.defaultsReply == 69 &&
              kLanLink.writeAllReply == 117);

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
