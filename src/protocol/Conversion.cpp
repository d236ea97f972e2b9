/*
 * Parses integers from text in two ways. The strict parser consumes the whole text or throws
 * ConversionError with that text; the lenient one takes the digits it finds and clamps the result.
 */
#include "protocol/Conversion.h"

#include <cctype>

#include "protocol/Errors.h"

namespace ntp {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
    // Declared to return a value so that each refusal can be written as a return statement, though
    // it always throws.
    const auto fail = [&]() -> std::int32_t { throw ConversionError(std::string(text)); };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Refuses a text with no digits left, such as "", "-" or "$".
    if (i == text.size()) return fail();

    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (hex) {
            const int d = HexDigit(c);
            if (d < 0) return fail();
            value = value * 16 + static_cast<std::uint64_t>(d);
            // Checking after every digit keeps value within 32 bits, so the next multiplication
            // cannot overflow 64 bits however long the text is.
            if (value > 0xFFFFFFFFull) return fail();
        } else {
            if (c < '0' || c > '9') return fail();
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // One above the positive maximum is let through here for "-2147483648"; without a
            // minus sign it is refused after the loop.
            if (value > 2147483648ull) return fail();
        }
    }
    if (hex) {
        const auto bits = static_cast<std::uint32_t>(value);
        const auto magnitude = static_cast<std::int32_t>(bits);  // two's complement
        // Negation wraps in 32 bits: "-$1" gives $FFFFFFFF, which is -1, and "-$FFFFFFFF" gives 1.
        return negative ? static_cast<std::int32_t>(0u - bits) : magnitude;
    }
    if (!negative && value > 2147483647ull) return fail();
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

std::int32_t LenientStrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once value passes 2147483648, further digits are skipped; it can reach at most
        // 21474836489, so it never overflows and still clamps correctly below.
        if (value <= 2147483648LL) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return 2147483647;
    if (value < -2147483648LL) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

}  // namespace ntp
