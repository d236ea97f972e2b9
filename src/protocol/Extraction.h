#pragma once
// Extraction of reply frames from the received bytes in RecvBuf. The extracted reply keeps each
// start byte 0xA0 and stores each end byte 0xFF as a zero byte; its length becomes ReplyLen.

#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/ExchangeState.h"
#include "protocol/LinkFacts.h"

namespace ntp {

inline constexpr std::size_t kLanScanLength = kLanLink.scanLength;

// Serial link: scans all 1024 bytes; after an end byte it hunts for the next start byte, so several
// frames are collected one after another; zero bytes inside a frame are kept. When anything was
// extracted, ReplyLen becomes its length, ReplyFlag is set, and while DecodePending the whole
// 1024-byte result is copied to ReplyCopy.
void ExtractSerialReply(ExchangeState& state);

// LAN link: scans bytes 0 to 121; after the first start byte every non-zero byte is taken, end
// bytes stored as zero bytes. When anything was extracted, ReplyLen becomes its length, and while
// DecodePending the 122-byte result is copied to the first 122 bytes of ReplyCopy. ReplyFlag is
// the data event's to set.
void ExtractLanReply(ExchangeState& state);

// What the LAN intake made of a datagram.
enum class DatagramIntake {
    Taken,    // copied into RecvBuf (an empty one copies nothing and sets no flag)
    TooLong,  // longer than the link's longestDatagram: nothing read, nothing changed
};

// Takes a datagram from the clock into the exchange state: a datagram longer than the link takes
// is refused; otherwise its bytes are copied to the start of RecvBuf, a non-empty one sets
// ReplyFlag, and while ReplyFlag is set the reply is extracted. The sender is the caller's to
// check.
DatagramIntake TakeLanDatagram(ExchangeState& state, std::span<const std::uint8_t> datagram);

}  // namespace ntp
