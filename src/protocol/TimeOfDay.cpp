#include "protocol/TimeOfDay.h"

namespace ntp {

char* FormatTimeOfDayInto(char* out, std::int64_t seconds) {
    const TimeParts parts = SplitSeconds(seconds);
    const int values[] = {parts.hours, parts.minutes, parts.seconds};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) *out++ = ':';
        *out++ = static_cast<char>('0' + values[i] / 10 % 10);
        *out++ = static_cast<char>('0' + values[i] % 10);
    }
    return out;
}

std::string FormatTimeOfDay(std::int64_t seconds) {
    char text[kTimeOfDayTextLength];
    return std::string(text, FormatTimeOfDayInto(text, seconds));
}

std::optional<std::int64_t> ParseTimeOfDay(std::string_view text) {
    int parts[3] = {0, 0, 0};
    const int limits[3] = {23, 59, 59};
    for (int i = 0; i < 3; ++i) {
        const std::size_t colon = i < 2 ? text.find(':') : text.size();
        if (colon == std::string_view::npos || colon == 0 || colon > 2) return std::nullopt;
        int n = 0;
        for (const char c : text.substr(0, colon)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n > limits[i]) return std::nullopt;
        parts[i] = n;
        text.remove_prefix(i < 2 ? colon + 1 : colon);
    }
    return JoinSeconds(parts[0], parts[1], parts[2]);
}

}  // namespace ntp
