#pragma once
// The clock's commands, its kind bytes, and the one table of its parameters: everything the
// programs know of a parameter (its letter and group, how its payload is written, the values
// allowed, the value the clock starts with, how the trace, the profiles and the command line name
// it) stands in its row. The frames, the reply lengths, the trace, the read-all decoding, the
// window, the command-line tool and the simulated clock all read their facts from here. Standard
// C++ only.
//
// Adding a parameter: its letter in Command and its row here (in the order of the write-all frame
// and the read-all reply); the new reply lengths in the checks at the end of LinkFacts.h; its
// label, fields and Save button in the window's form (FmainWin.ui) and their row in
// FmainWinParameters.cpp; its entry in the PARAMETERS section of ntpclock-cli(1) and its value at
// start in ntpclock-sim(1). The build fails until the reply lengths and the widgets' row are
// written, a test (manual_pages_tests) until the manual lines are. The tests that hold the
// clock's replies as literal bytes change with the row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ntp {

// Kind bytes, the first byte of a command frame. "Checked" is the "save to non-volatile memory"
// box when the frame is built.
inline constexpr std::uint8_t kReadAllKind = 0xA0;      // read-all, whatever the box
inline constexpr std::uint8_t kVolatileKind = 0xB0;     // every other frame, box clear
inline constexpr std::uint8_t kNetworkKind = 0xBA;      // network parameters and set defaults
inline constexpr std::uint8_t kSyncDisplayKind = 0xBB;  // synchronisation and display parameters
inline constexpr std::uint8_t kWriteAllKind = 0xBC;     // the combined LAN write-all, checked
inline constexpr std::uint8_t kPasswordKind = 0xBD;     // password change, checked

// The clock's commands, by their letters.
enum class Command : char {
    Gateway = 'G',
    Mask = 'M',
    Clock = 'C',
    Server = 'S',
    SecondCorrection = 'T',
    SyncPeriod = 'N',
    DcfTimeout = 'D',
    TimeZone = 'Z',
    DayTime = 'H',
    NightTime = 'L',
    TimeInterval = 'X',
    DateInterval = 'Y',
    Password = 'P',
    ReadAll = 'A',
    SetDefaults = 'R',
};

// The window's three parameter panels; the group decides the kind byte of a checked frame.
enum class ParameterGroup { Network, Synchronisation, Display };

// How a payload is written: an address as four octets of 3 digits each; a sign and two digits;
// decimal digits padded with '0' to the width; a time of day as its second of the day, 5 digits.
enum class Encoding { Address, Signed, ZeroPadded, TimeOfDay };

// What the window shows the value in, and so what the read-all decoding hands it: four octet
// edits, a list whose items run from `low` to `high`, a text edit, hour, minute and second fields.
enum class ValueField { Octets, List, Text, TimeParts };

struct ParameterRow {
    Command command;
    ParameterGroup group;
    Encoding encoding;
    ValueField field;
    std::size_t width;  // bytes of the payload
    // The values the window and the command-line tool allow (an address: each octet; a time of
    // day: its second of the day).
    std::int32_t low;
    std::int32_t high;
    // The highest value the clock takes in a frame (an address: of each octet), wider than
    // `high` where the frame has room for more than the window offers.
    std::int32_t clockMax;
    std::string_view defaultPayload;  // the clock's value at start, as frames carry it
    const char* traceName;            // in trace lines
    const char* key;                  // profile and JSON name, with its unit ("sync_period_s")
    const char* option;               // command-line option without "--"
    const char* description;          // what it is, with its unit
    const char* allowed;              // what may be given, for messages and --help
};

inline constexpr std::int32_t kLastSecondOfDay = 86399;

// clang-format off
inline constexpr std::array<ParameterRow, 12> kParameters = {{
    {Command::Gateway, ParameterGroup::Network, Encoding::Address, ValueField::Octets, 12,
     0, 255, 255, "192168000001", "gateway", "gateway", "gateway", "gateway address",
     "an IPv4 address, octets 0-255"},
    {Command::Mask, ParameterGroup::Network, Encoding::Address, ValueField::Octets, 12,
     0, 255, 255, "255255255000", "netmask", "netmask", "netmask", "subnet mask",
     "an IPv4 address, octets 0-255"},
    {Command::Clock, ParameterGroup::Network, Encoding::Address, ValueField::Octets, 12,
     0, 255, 255, "192168000060", "clock address", "clock_address", "clock-address",
     "the clock's own address", "an IPv4 address, octets 0-255"},
    {Command::Server, ParameterGroup::Network, Encoding::Address, ValueField::Octets, 12,
     0, 255, 255, "051145123029", "NTP server", "ntp_server", "ntp-server", "NTP server address",
     "an IPv4 address, octets 0-255"},
    {Command::SecondCorrection, ParameterGroup::Synchronisation, Encoding::Signed,
     ValueField::List, 3, -99, 99, 99, "+00", "second correction", "second_correction_us",
     "second-correction", "correction of the second, microseconds", "-99 to 99"},
    {Command::SyncPeriod, ParameterGroup::Synchronisation, Encoding::ZeroPadded, ValueField::Text,
     5, 60, 43200, 99999, "03600", "sync period", "sync_period_s", "sync-period",
     "synchronisation period, seconds", "60 to 43200"},
    {Command::DcfTimeout, ParameterGroup::Synchronisation, Encoding::ZeroPadded, ValueField::Text,
     5, 60, 43200, 99999, "43200", "DCF time-out", "dcf_timeout_s", "dcf-timeout",
     "DCF signal time-out, seconds", "60 to 43200"},
    {Command::TimeZone, ParameterGroup::Synchronisation, Encoding::Signed, ValueField::List, 3,
     -12, 12, 12, "+00", "time zone", "time_zone_h", "time-zone", "time zone, hours",
     "-12 to 12"},
    {Command::DayTime, ParameterGroup::Display, Encoding::TimeOfDay, ValueField::TimeParts, 5,
     0, kLastSecondOfDay, kLastSecondOfDay, "28800", "day time", "day_time", "day-time",
     "start of day time, HH:MM:SS", "a time of day 00:00:00 to 23:59:59"},
    {Command::NightTime, ParameterGroup::Display, Encoding::TimeOfDay, ValueField::TimeParts, 5,
     0, kLastSecondOfDay, kLastSecondOfDay, "68400", "night time", "night_time", "night-time",
     "start of night time, HH:MM:SS", "a time of day 00:00:00 to 23:59:59"},
    {Command::TimeInterval, ParameterGroup::Display, Encoding::ZeroPadded, ValueField::List, 3,
     0, 99, 99, "025", "time display", "time_display_s", "time-display",
     "time display interval, seconds", "0 to 99"},
    {Command::DateInterval, ParameterGroup::Display, Encoding::ZeroPadded, ValueField::List, 3,
     0, 99, 99, "005", "date display", "date_display_s", "date-display",
     "date display interval, seconds", "0 to 99"},
}};
// clang-format on

inline constexpr std::size_t kParameterCount = kParameters.size();

// The parameters' commands in the order of the table: that of the combined write-all frame, the
// serial write-all and the read-all reply.
inline constexpr std::array<Command, kParameterCount> kParameterOrder = [] {
    std::array<Command, kParameterCount> order{};
    for (std::size_t i = 0; i < kParameterCount; ++i) order[i] = kParameters[i].command;
    return order;
}();

// The row of a parameter by its command or letter; nothing for any other command.
constexpr std::optional<std::size_t> ParameterIndex(char letter) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        if (static_cast<char>(kParameters[i].command) == letter) return i;
    }
    return std::nullopt;
}
constexpr std::optional<std::size_t> ParameterIndex(Command command) {
    return ParameterIndex(static_cast<char>(command));
}
constexpr const ParameterRow* FindParameterRow(Command command) {
    const auto index = ParameterIndex(command);
    return index ? &kParameters[*index] : nullptr;
}

// The payloads of all rows at their defaults, in the order of the write-all frame.
inline std::array<std::string, kParameterCount> DefaultPayloads() {
    std::array<std::string, kParameterCount> payloads;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        payloads[i] = std::string(kParameters[i].defaultPayload);
    }
    return payloads;
}

// The kind byte of a checked frame of a parameter of that group.
constexpr std::uint8_t NonVolatileKind(ParameterGroup group) {
    return group == ParameterGroup::Network ? kNetworkKind : kSyncDisplayKind;
}

// How many parameters the group holds (set defaults resets the network group, which leads the
// table).
constexpr std::size_t GroupSize(ParameterGroup group) {
    std::size_t n = 0;
    for (const ParameterRow& row : kParameters) n += row.group == group;
    return n;
}

}  // namespace ntp
