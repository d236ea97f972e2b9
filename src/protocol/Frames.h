#pragma once
// Command frames: kind byte, "00", command letter, ASCII payload, end byte 0xFF, and on the LAN
// link the password trailer 'V', 8-byte password field, 0xFF (except while a read-all reply is
// awaited). Frames are built zero-terminated in SendBuf; they never hold a zero byte, and 0xFF
// only where the layout puts it.
//
// Texts are single-byte (Windows-1251) strings as the fields hold them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/ExchangeState.h"
#include "protocol/Parameters.h"

namespace ntp {

inline constexpr std::uint8_t kEndByte = 0xFF;
inline constexpr std::uint8_t kReplyStartByte = 0xA0;
inline constexpr std::uint8_t kTrailerMark = 0x56;  // 'V'

// The LAN password trailer after a frame's end byte: 'V', the password field, 0xFF.
inline constexpr std::size_t kLanTrailerLength = 1 + kPasswordMaxLength + 1;

// Kind byte of the combined LAN write-all frame.
std::uint8_t WriteAllKindByte(bool nonVolatile);
// Kind byte of a single command frame; nonVolatile is the state of the "save to non-volatile
// memory" box when the frame is built (read-all ignores it).
std::uint8_t KindByte(Command command, bool nonVolatile);

// Payload encoders. Each throws FrameError for a text that its encoding cannot carry.
std::string EncodeAddress(std::string_view octet1, std::string_view octet2, std::string_view octet3,
                          std::string_view octet4);
std::string EncodeSigned(std::string_view text);
std::string EncodeZeroPadded(std::string_view text, std::size_t width);
std::string EncodeTimeOfDay(int hours, int minutes, int seconds);
std::string EncodePassword(std::string_view password);

// Writes kind, "00", letter and payload into SendBuf, zero-terminated. Building any command but a
// read-all ends a read-all decoding still pending (DecodePending).
void BuildCommandFrame(ExchangeState& state, std::uint8_t kind, Command command,
                       std::string_view payload);
// Writes the combined LAN write-all frame; payloads in kParameterOrder. Ends a pending read-all
// decoding too.
void BuildWriteAllFrame(ExchangeState& state, std::uint8_t kind,
                        const std::array<std::string, kParameterCount>& payloads);

// Number of bytes before the terminator in SendBuf.
std::size_t FrameLength(const ExchangeState& state);

// Frame completion. Each returns the number of bytes to send, which stand at the start of SendBuf.
std::size_t CompleteSerialFrame(ExchangeState& state);
std::size_t CompleteLanFrame(ExchangeState& state);

}  // namespace ntp
