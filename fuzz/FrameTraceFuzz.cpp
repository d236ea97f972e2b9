// The frame trace on arbitrary bytes with a password known to it (the first byte chooses its
// length, the next bytes its characters): the password's bytes never show in the hex, and its
// text never in the decoded part, whatever the framing around them, and no byte of a C0 control
// or DEL reaches the line. The bytes as a frame sent, too: the passwords found in it are masked
// in its own line.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "protocol/FrameTrace.h"

namespace {

// Characters a password may hold that no fixed word of a trace line holds.
constexpr std::string_view kCharacters = "!#$%&+,<=>@[]^_{|}~";

std::string HexOf(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (!out.empty()) out += ' ';
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// Whether the hex part of a line ("[..]") holds the secret's bytes as whole tokens.
bool HexShows(const std::string& line, std::string_view secret) {
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']', open);
    const std::string hex = " " + line.substr(open + 1, close - open - 1) + " ";
    return hex.find(" " + HexOf(secret) + " ") != std::string::npos;
}

void Check(std::span<const std::uint8_t> bytes, const std::vector<std::string_view>& secrets) {
    const std::string line =
        ntp::trace::FormatFrame("t", "udp", "p", ntp::trace::Direction::Received, bytes, secrets);
    for (const char c : line) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    const std::string decoded = line.substr(line.find(']'));
    for (const std::string_view secret : secrets) {
        FUZZ_CHECK(!HexShows(line, secret));
        if (secret.size() >= 3) FUZZ_CHECK(decoded.find(secret) == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t length = 1 + data[0] % 8;
    if (size < 1 + length) return 0;
    std::string secret;
    for (std::size_t i = 0; i < length; ++i)
        secret += kCharacters[data[1 + i] % kCharacters.size()];
    const std::span<const std::uint8_t> bytes(data + 1 + length, size - 1 - length);
    Check(bytes, {secret});
    Check(bytes, {secret, "~~~"});
    // As a frame sent: a tracer that learns the passwords from it masks them in its own line.
    std::vector<std::string> learned = ntp::trace::SecretsOf(bytes);
    std::vector<std::string_view> views;
    for (const std::string& s : learned) {
        FUZZ_CHECK(!s.empty() && s.size() <= 8);
        views.push_back(s);
    }
    const std::string sent =
        ntp::trace::FormatFrame("t", "udp", "p", ntp::trace::Direction::Sent, bytes, views);
    for (const std::string_view s : views) FUZZ_CHECK(!HexShows(sent, s));
    return 0;
}
