#pragma once
// A time of day as the programs write and read it: seconds since midnight <-> "HH:MM:SS", and
// its parts. Standard C++ only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ntp {

inline constexpr std::int64_t kSecondsPerDay = 24 * 3600;

struct TimeParts {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    bool operator==(const TimeParts&) const = default;
};

// The parts of a number of seconds (hours not taken modulo a day: 99999 is 27:46:39).
constexpr TimeParts SplitSeconds(std::int64_t seconds) {
    return {static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
            static_cast<int>(seconds % 60)};
}
constexpr std::int64_t JoinSeconds(std::int64_t hours, std::int64_t minutes, std::int64_t seconds) {
    return hours * 3600 + minutes * 60 + seconds;
}

// "HH:MM:SS" of a number of seconds from 0 to 99999 (hours in two digits), written at out
// without a text of its own; returns the end.
inline constexpr std::size_t kTimeOfDayTextLength = 8;
char* FormatTimeOfDayInto(char* out, std::int64_t seconds);
std::string FormatTimeOfDay(std::int64_t seconds);

// "H:M:S", each part one or two decimal digits, up to 23:59:59; the seconds since midnight, or
// nothing.
std::optional<std::int64_t> ParseTimeOfDay(std::string_view text);

}  // namespace ntp
