#pragma once
// A readable line for every frame sent to or received from a clock: time, link, direction, the
// bytes in hex and decoded (kind byte and its meaning, command letter, payload). Password fields
// are shown as ******** in both. Standard C++ only, so that any program of the project can trace
// its exchanges.

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ntp::trace {

enum class Direction { Sent, Received };

// "hh:mm:ss.zzz" of the local time now, or at a moment taken earlier.
std::string Now();
std::string TimeOfDay(const timespec& when);

// The meaning of a kind byte ("non-volatile network parameter" ...), or "unknown kind".
const char* KindMeaning(std::uint8_t kind);

// The passwords in use, when the tracer knows them: their bytes are masked wherever they occur,
// whatever the framing (a reply split in two, a trailer mark the trace does not know), and so
// is a piece of one at either end of the bytes (the rest went in another datagram or read).
using Secrets = std::span<const std::string_view>;

// Which bytes belong to a password field: the 8 bytes after a trailer mark ('V' or 'E' followed
// by 8 bytes and 0xFF right after an end byte), the payload of a password command, and every
// occurrence of a secret. Every program that shows frames hides these.
std::vector<bool> PasswordBytes(std::span<const std::uint8_t> bytes, Secrets secrets = {});
// The bytes in hex, each run of password bytes as one ********.
std::string MaskedHex(std::span<const std::uint8_t> bytes, Secrets secrets = {});
// The frame decoded: kind byte, then each record (letter and payload, masked likewise).
std::string Decoded(std::span<const std::uint8_t> bytes, Secrets secrets = {});

// One trace line, "<time> <link> <peer> -> [<hex>] <n> bytes, <decoded>", for example
// "12:00:01.250 udp 127.0.0.1:8080 -> [A0 30 30 41 FF] 5 bytes, kind A0 (read all / reply); A (read
// all)"; "<-" for a received frame, no peer when none is given.
std::string FormatFrame(std::string_view time, std::string_view link, std::string_view peer,
                        Direction direction, std::span<const std::uint8_t> bytes,
                        Secrets secrets = {});

// The passwords a frame sent carries: the LAN trailer's field and a password command's payload
// (padding taken off). A tracer that is not told the passwords learns them from what it sends.
std::vector<std::string> SecretsOf(std::span<const std::uint8_t> frame);

}  // namespace ntp::trace
