#pragma once
// The clock's twelve parameters as the clock holds them, each text in its wire encoding, and the
// read-all and set-defaults replies built from them by the simulated clock (ClockModel). Used by
// the clock peers and by tests that compare what a form shows with what the clock sent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ClockModel.h"
#include "protocol/Parameters.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

namespace detail {
inline constexpr auto kLetters = [] {
    std::array<char, ntp::kParameterCount> letters{};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        letters[i] = static_cast<char>(ntp::kParameters[i].command);
    }
    return letters;
}();
}  // namespace detail

// The parameter letters in the order of the read-all reply and of the write-all frame.
inline constexpr std::string_view kParameterLetters{detail::kLetters.data(),
                                                    detail::kLetters.size()};
// The network parameters, the ones that set defaults resets; they lead the table.
inline constexpr std::string_view kNetworkLetters =
    kParameterLetters.substr(0, ntp::GroupSize(ntp::ParameterGroup::Network));

struct ClockParams {
    std::string gateway;           // G: four octets, 3 digits each ("192168000001")
    std::string mask;              // M
    std::string clock;             // C
    std::string server;            // S
    std::string secondCorrection;  // T: sign and 2 digits ("+00")
    std::string syncPeriod;        // N: 5 digits ("03600")
    std::string dcfTimeout;        // D: 5 digits
    std::string timeZone;          // Z: sign and 2 digits
    std::string dayTime;           // H: second of the day, 5 digits ("28800")
    std::string nightTime;         // L
    std::string timeInterval;      // X: 3 digits ("025")
    std::string dateInterval;      // Y

    // The values the clock starts with, those the tool's form shows at start (192.168.0.1,
    // 255.255.255.0, 192.168.0.60, 51.145.123.29, 0, 3600, 43200, 0, 8:00:00, 19:00:00, 25, 5).
    static ClockParams Defaults();
    // A set in which every value differs from Defaults() (10.1.2.254, 255.255.0.0, 10.1.2.3,
    // 10.1.2.1, -7, 600, 1200, +5, 7:05:09, 22:30:15, 10, 3).
    static ClockParams Example();

    // The value of a parameter by its letter; throws std::out_of_range for another letter.
    const std::string& Value(char letter) const;
    std::string& Value(char letter);

    bool operator==(const ClockParams&) const = default;
};

// The clock's working values, and a set put into the clock as its working and non-volatile
// values, each text as given (even one that a write could not set).
ClockParams ParamsOf(const ntpsim::ClockModel& clock);
void PutParams(ntpsim::ClockModel& clock, const ClockParams& params);

// LAN read-all reply, 107 bytes: A0 30 30, then for each letter in kParameterLetters the letter,
// its value and FF.
Bytes BuildLanReadAllReply(const ClockParams& params);
// Serial read-all reply, 140 bytes: twelve frames A0 30 30 letter value FF.
Bytes BuildSerialReadAllReply(const ClockParams& params);
// LAN set-defaults reply, 69 bytes with a 10-byte trailer: A0 30 30, the records G M C S each
// followed by FF, then the trailer as given (the request's own).
Bytes BuildLanDefaultsReply(const ClockParams& params, const Bytes& trailer);
// Serial set-defaults reply, 68 bytes: four frames A0 30 30 letter value FF for G M C S.
Bytes BuildSerialDefaultsReply(const ClockParams& params);

// The bytes of a text, for comparisons with received bytes.
Bytes ToBytes(std::string_view text);
// "A0 30 30 41 FF": for failure messages.
std::string Hex(const Bytes& bytes);

}  // namespace testsupport
