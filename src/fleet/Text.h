#pragma once
// Texts from the user or from a clock (a hosts file's line, a value, a profile's key, the bytes
// of a reply) as the table and the messages show them: on one line, every control character
// written as \xNN. Control characters are the C0 ones and DEL, the C1 ones whether they come as
// single bytes or encoded in UTF-8 (C2 80 to C2 9F), and any byte that is not part of a
// well-formed UTF-8 character. Standard C++ only.

#include <cstddef>
#include <string>
#include <string_view>

namespace fleet {

namespace text_detail {

// The length of the well-formed UTF-8 character at s[i] that is no C1 control, or 0.
inline std::size_t PrintableUtf8(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = at(i);
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    }
    if (lead == 0xC2 && at(i + 1) <= 0x9F) return 0;  // U+0080 to U+009F: C1 controls
    return n;
}

}  // namespace text_detail

// The text with every control character written as \xNN.
inline std::string EscapedControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[i++];
            continue;
        }
        if (const std::size_t n = byte >= 0x80 ? text_detail::PrintableUtf8(text, i) : 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
        ++i;
    }
    return out;
}

}  // namespace fleet
