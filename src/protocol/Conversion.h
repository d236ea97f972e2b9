#pragma once
// Text-to-integer conversions with the platform's rules.

#include <cstdint>
#include <string_view>

namespace ntp {

// The strict conversion: leading blanks, at most one sign, decimal digits or hexadecimal digits
// after '$', 'x'/'X' or "0x"/"0X"; nothing may follow. Decimal values must fit a signed 32-bit
// integer; hexadecimal values may use all 32 bits (two's complement, $FFFFFFFF is -1).
// Throws ConversionError for any other text, the empty text included.
std::int32_t StrToInt(std::string_view text);

// The lenient decimal conversion: skips leading white space, reads an optional sign and the
// decimal digits that follow, stops at the first other character. No digit gives 0; it never
// fails (a value beyond 32 bits saturates).
std::int32_t LenientStrToInt(std::string_view text);

}  // namespace ntp
