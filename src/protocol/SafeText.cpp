#include "protocol/SafeText.h"

namespace ntp {

namespace {

bool IsPrintableAscii(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// The length of the well-formed UTF-8 character at s[i] that is no C1 control, or 0.
std::size_t Utf8CharacterAt(std::string_view s, std::size_t i) {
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

}  // namespace

std::size_t ShowableAt(std::string_view text, std::size_t i, TextBytes bytes) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (IsPrintableAscii(byte)) return 1;
    return byte >= 0x80 && bytes == TextBytes::Utf8 ? Utf8CharacterAt(text, i) : 0;
}

bool IsSafeText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = ShowableAt(text, i, TextBytes::Utf8);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void AppendSafeText(std::string& out, std::string_view text, TextBytes bytes,
                    bool escapeBackslash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = ShowableAt(text, i, bytes);
        if (n > 0 && !(escapeBackslash && text[i] == '\\')) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i++]);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
}

std::string SafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendSafeText(out, text);
    return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    AppendSafeText(safe, text);
    out += '"';
    for (const char c : safe) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

std::string SafeText(std::string_view text, char substitute) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += ShowableAt(text, i, TextBytes::SingleByte) ? text[i] : substitute;
    }
    return out;
}

}  // namespace ntp
