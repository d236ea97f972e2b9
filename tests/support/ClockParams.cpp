#include "support/ClockParams.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

constexpr std::uint8_t kStart = 0xA0;
constexpr std::uint8_t kEnd = 0xFF;

void Append(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Letter, value and end byte: one record of a LAN reply or the tail of one serial frame.
void AppendRecord(Bytes& out, const ClockParams& params, char letter) {
    out.push_back(static_cast<std::uint8_t>(letter));
    Append(out, params.Value(letter));
    out.push_back(kEnd);
}

void AppendFrameHead(Bytes& out) {
    out.push_back(kStart);
    Append(out, "00");
}

Bytes LanRecords(const ClockParams& params, std::string_view letters) {
    Bytes out;
    AppendFrameHead(out);
    for (const char letter : letters) AppendRecord(out, params, letter);
    return out;
}

Bytes SerialFrames(const ClockParams& params, std::string_view letters) {
    Bytes out;
    for (const char letter : letters) {
        AppendFrameHead(out);
        AppendRecord(out, params, letter);
    }
    return out;
}

}  // namespace

ClockParams ClockParams::Defaults() {
    return {"192168000001", "255255255000", "192168000060", "051145123029", "+00", "03600",
            "43200",        "+00",          "28800",        "68400",        "025", "005"};
}

ClockParams ClockParams::Example() {
    return {"010001002254", "255255000000", "010001002003", "010001002001", "-07", "00600",
            "01200",        "+05",          "25509",        "81015",        "010", "003"};
}

const std::string& ClockParams::Value(char letter) const {
    switch (letter) {
        case 'G':
            return gateway;
        case 'M':
            return mask;
        case 'C':
            return clock;
        case 'S':
            return server;
        case 'T':
            return secondCorrection;
        case 'N':
            return syncPeriod;
        case 'D':
            return dcfTimeout;
        case 'Z':
            return timeZone;
        case 'H':
            return dayTime;
        case 'L':
            return nightTime;
        case 'X':
            return timeInterval;
        case 'Y':
            return dateInterval;
        default:
            throw std::out_of_range(std::string("no clock parameter '") + letter + "'");
    }
}

std::string& ClockParams::Value(char letter) {
    return const_cast<std::string&>(std::as_const(*this).Value(letter));
}

Bytes BuildLanReadAllReply(const ClockParams& params) {
    return LanRecords(params, kParameterLetters);
}

Bytes BuildSerialReadAllReply(const ClockParams& params) {
    return SerialFrames(params, kParameterLetters);
}

Bytes BuildLanDefaultsReply(const ClockParams& params, const Bytes& trailer) {
    Bytes out = LanRecords(params, kNetworkLetters);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

Bytes BuildSerialDefaultsReply(const ClockParams& params) {
    return SerialFrames(params, kNetworkLetters);
}

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string Hex(const Bytes& bytes) {
    std::string out;
    char digits[8];
    for (const std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", b);
        out += digits;
    }
    return out;
}

}  // namespace testsupport
