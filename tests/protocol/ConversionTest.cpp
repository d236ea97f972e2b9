// Text-to-integer conversions: the strict one of the platform and the lenient decimal one.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Bytes.h"
#include "protocol/Conversion.h"
#include "protocol/Errors.h"

namespace ntp {
namespace {

// Pins down which texts the two integer conversions read and what they do with the rest. The first
// two tables go through StrToInt, which returns a 32-bit value or throws a ConversionError
// carrying the text; the third goes through LenientStrToInt, which gives a number even for
// unreadable text. Some inputs appear on both sides, such as "$FF": 255 when strict, 0 when
// lenient.
struct AcceptedRow {
    const char* name;
    std::string text;
    std::int32_t value;
    friend void PrintTo(const AcceptedRow& row, std::ostream* os) { *os << row.name; }
};

// Decimal text must fit the signed range, but hexadecimal text is a 32-bit pattern, so $FFFFFFFF
// gives -1. Leading zeros do not count towards that width. The minimum is written as -2147483647 -
// 1 because 2147483648 alone does not fit an int.
const AcceptedRow kAccepted[] = {
    {"Zero", "0", 0},
    {"Digits", "25", 25},
    {"LeadingZeros", "025", 25},
    {"PlusSign", "+05", 5},
    {"MinusSign", "-12", -12},
    {"MinusZero", "-0", 0},
    {"LeadingBlanks", "   7", 7},
    {"BlanksBeforeSign", "  -99", -99},
    {"Int32Max", "2147483647", 2147483647},
    {"Int32Min", "-2147483648", -2147483647 - 1},
    {"ManyLeadingZeros", "000000000000043200", 43200},
    {"DollarHex", "$FF", 255},
    {"DollarHexLowerCase", "$ff", 255},
    {"ZeroXHex", "0x1F", 31},
    {"ZeroUpperXHex", "0X1f", 31},
    {"NegativeHex", "-$10", -16},
    {"BlanksThenHex", " $A8C0", 43200},
    {"HexAllBitsIsMinusOne", "$FFFFFFFF", -1},
    {"HexTopBitIsInt32Min", "$80000000", -2147483647 - 1},
    {"HexInt32Max", "0x7FFFFFFF", 2147483647},
    {"HexLeadingZerosBeyond32Bits", "$000000000001", 1},
};

class StrictAccepts : public testing::TestWithParam<AcceptedRow> {};

TEST_P(StrictAccepts, Value) {
    EXPECT_EQ(StrToInt(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Conversion, StrictAccepts, testing::ValuesIn(kAccepted), test::RowName{});

struct RefusedRow {
    const char* name;
    std::string text;
    friend void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.name; }
};

// Only blanks in front are skipped; a tab there, or a blank after the sign or digits, refuses the
// text. A hex prefix needs a digit after it. $100000000 is refused because it needs 33 bits.
const RefusedRow kRefused[] = {
    {"Empty", ""},
    {"Blank", " "},
    {"LonePlus", "+"},
    {"LoneMinus", "-"},
    {"TrailingLetter", "12a"},
    {"TrailingBlank", "1 "},
    {"BlankInside", "1 2"},
    {"BlankAfterSign", "- 1"},
    {"TwoSigns", "+-1"},
    {"DoubleMinus", "--1"},
    {"LeadingTab", "\t5"},
    {"Exponent", "1e3"},
    {"DecimalPoint", "1.5"},
    {"Int32MaxPlusOne", "2147483648"},
    {"Int32MinMinusOne", "-2147483649"},
    {"FarTooLong", "99999999999999999999999"},
    {"LoneDollar", "$"},
    {"LoneZeroX", "0x"},
    {"LoneX", "x"},
    {"XWithoutZero", "x10"},
    {"UpperXWithoutZero", "X10"},
    {"SignThenX", "-x10"},
    {"HexBeyond32Bits", "$100000000"},
    {"BadHexDigit", "$1G"},
    {"SignAfterDollar", "$-1"},
    {"Cyrillic", "\xEF\xFF"},
};

class StrictRefuses : public testing::TestWithParam<RefusedRow> {};

TEST_P(StrictRefuses, WithTheTextInTheMessage) {
    const std::string& text = GetParam().text;
    try {
        StrToInt(text);
        ADD_FAILURE() << "accepted";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.Text(), text);
        EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, StrictRefuses, testing::ValuesIn(kRefused), test::RowName{});

// The handler names the base class, so the test fails if ConversionError stops deriving from
// PlatformError.
TEST(ConversionError, IsAPlatformErrorWithThePlatformsText) {
    try {
        StrToInt("abc");
        FAIL() << "accepted";
    } catch (const PlatformError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

struct LenientRow {
    const char* name;
    std::string text;
    std::int32_t value;
    friend void PrintTo(const LenientRow& row, std::ostream* os) { *os << row.name; }
};

// White space is skipped, then one sign and the digits are read up to the first other character: "
// -12abc" gives -12. Without digits the result is 0, and "0x1F" yields just its leading 0.
const LenientRow kLenient[] = {
    {"SignDigitsThenLetters", "  -12abc", -12},
    {"NoDigits", "abc", 0},
    {"Empty", "", 0},
    {"PlusLeadingZero", "+05", 5},
    {"SecondsOfDay", "28800", 28800},
    {"WhiteSpaceOfAnyKind", "\t\n 42", 42},
    {"LoneSign", "-", 0},
    {"SignThenLetter", "+x", 0},
    {"StopsAtBlank", "12 34", 12},
    {"HexIsNotRead", "$FF", 0},
    {"ZeroXStopsAtX", "0x1F", 0},
    {"Negative", "-61", -61},
};

class Lenient : public testing::TestWithParam<LenientRow> {};

TEST_P(Lenient, Value) {
    EXPECT_EQ(LenientStrToInt(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Conversion, Lenient, testing::ValuesIn(kLenient), test::RowName{});

TEST(Lenient, NeverFailsOnHugeNumbers) {
    // Both numbers exceed even 64 bits; the result must stop at the nearer int32 limit, not wrap.
    EXPECT_EQ(LenientStrToInt("99999999999999999999"), 2147483647);
    EXPECT_EQ(LenientStrToInt("-99999999999999999999"), -2147483647 - 1);
}

}  // namespace
}  // namespace ntp
