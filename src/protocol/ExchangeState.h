#pragma once
// The one record through which every exchange with the clock passes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ntp {

inline constexpr std::size_t kSendBufSize = 128;
inline constexpr std::size_t kRecvBufSize = 1024;
inline constexpr std::size_t kPasswordFieldSize = 11;  // 8 characters, terminator, spare
inline constexpr std::size_t kPasswordMaxLength = 8;

// Which link the settings menu marks as in use (item 0 serial, item 1 LAN, tested in that order).
enum class Link { None, Serial, Lan };

// Line settings of the serial port, the fields the program sets and reads.
struct SerialLineSettings {
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 0;  // data bits, 4 to 8
    std::uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
    // Always set to 0xFF; the serial link decides what the port makes of it.
    std::uint8_t EofChar = 0;
};

// Read and write time-outs of the serial port, in milliseconds.
struct SerialTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
    bool operator==(const SerialTimeouts&) const = default;
};

// A zero-terminated password of at most 8 characters in an 11-byte array.
using PasswordField = std::array<char, kPasswordFieldSize>;

inline std::string_view PasswordText(const PasswordField& field) {
    std::size_t n = 0;
    while (n < kPasswordMaxLength && field[n] != '\0') ++n;
    return {field.data(), n};
}

// Stores at most the first 8 characters of text, zero-terminated.
inline void SetPassword(PasswordField& field, std::string_view text) {
    field.fill('\0');
    const std::size_t n = text.size() < kPasswordMaxLength ? text.size() : kPasswordMaxLength;
    for (std::size_t i = 0; i < n; ++i) field[i] = text[i];
}

struct ExchangeState {
    // Buffers: all zero at start.
    std::array<std::uint8_t, kSendBufSize> SendBuf{};    // frame being built, zero-terminated
    std::array<std::uint8_t, kRecvBufSize> RecvBuf{};    // raw received bytes
    std::array<std::uint8_t, kRecvBufSize> ReplyCopy{};  // extracted read-all reply

    // Counters: 32-bit unsigned, 0 at start.
    std::uint32_t SentTotal = 0;
    std::uint32_t WriteAllLeft = 0;
    std::uint32_t ReplyLen = 0;

    // Passwords: empty at start; only 0x21..0x7E ever stored (screened before use).
    PasswordField CurPassword{};
    PasswordField NewPassword{};

    // Mode flags: 0 or 1, 0 at start.
    std::uint8_t WriteAllActive = 0;
    std::uint8_t ReadAllActive = 0;
    std::uint8_t SentFlag = 0;
    std::uint8_t ReplyFlag = 0;
    std::uint8_t DecodePending = 0;
    std::uint8_t DefaultsActive = 0;

    // Fixed values.
    static constexpr std::int32_t CmdPause = 5;  // ms

    // Serial link records (the open port itself is held by the serial link).
    SerialLineSettings PortDcb{};
    SerialTimeouts PortTimeouts{};
};

}  // namespace ntp
