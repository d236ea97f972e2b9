#pragma once
// Texts from the user or from a clock (a hosts file's line, a value, a profile's key, the bytes
// of a reply) as the table and the messages show them: on one line, by the core's one rule
// (protocol/SafeText.h), every byte that may not be shown written as \xNN.

#include <string>
#include <string_view>

#include "protocol/SafeText.h"

namespace fleet {

// A text file's UTF-8 byte-order mark, which editors on Windows write first, left out.
inline std::string_view WithoutByteOrderMark(std::string_view text) {
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

inline std::string EscapedControls(std::string_view text) {
    return ntp::SafeText(text);
}

}  // namespace fleet
