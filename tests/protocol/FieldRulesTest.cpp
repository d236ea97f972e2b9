// Serial time-outs from the line speed, password screening, the dotted address of the clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Bytes.h"
#include "protocol/DottedAddress.h"
#include "protocol/Errors.h"
#include "protocol/Password.h"
#include "protocol/SerialTimeouts.h"

namespace ntp {
namespace {

struct TimeoutRow {
    const char* name;
    std::uint32_t speed;
    std::uint32_t m;  // multipliers
    // Twice the multiplier in every row, for example 2 * 201 = 402.
    std::uint32_t interval;
    // Follows from the multiplier as m * 51.2 with the fraction dropped: 3 * 51.2 = 153.6 gives
    // 153.
    std::uint32_t constant;
    friend void PrintTo(const TimeoutRow& row, std::ostream* os) { *os << row.name; }
};

// The multipliers fit 22000 / speed + 1 in whole numbers: 9600 gives 2 + 1 = 3, and from 38400 on
// the quotient is 0, leaving 1. The value 4294967291 is -5 taken as an unsigned 32-bit number and
// behaves like any very high speed.
const TimeoutRow kTimeouts[] = {
    {"B110", 110, 201, 402, 10291},
    {"B300", 300, 74, 148, 3788},
    {"B1200", 1200, 19, 38, 972},
    {"B2400", 2400, 10, 20, 512},
    {"B4800", 4800, 5, 10, 256},
    {"B9600", 9600, 3, 6, 153},
    {"B14400", 14400, 2, 4, 102},
    {"B19200", 19200, 2, 4, 102},
    {"B38400", 38400, 1, 2, 51},
    {"B57600", 57600, 1, 2, 51},
    {"B115200", 115200, 1, 2, 51},
    {"B230400", 230400, 1, 2, 51},
    {"B460800", 460800, 1, 2, 51},
    {"B921600", 921600, 1, 2, 51},
    {"TypedMinus5TakenUnsigned", 4294967291u, 1, 2, 51},
    {"B1", 1, 22001, 44002, 1126451},
};

class SerialTimeoutTable : public testing::TestWithParam<TimeoutRow> {};

TEST_P(SerialTimeoutTable, FromSpeed) {
    const TimeoutRow& row = GetParam();
    // The multiplier and the constant appear twice because SerialTimeouts holds two such pairs,
    // and both must get the same values.
    const SerialTimeouts expected{row.interval, row.m, row.constant, row.m, row.constant};
    EXPECT_EQ(ComputeSerialTimeouts(row.speed), expected);
}

INSTANTIATE_TEST_SUITE_P(SerialTimeouts, SerialTimeoutTable, testing::ValuesIn(kTimeouts),
                         test::RowName{});

TEST(SerialTimeouts, SpeedZeroIsDivisionByZero) {
    // Written as try and catch because the text of the error is checked as well as its type.
    // Without an exception, FAIL is reached.
    try {
        ComputeSerialTimeouts(0);
        FAIL() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
}

// A line that keeps delivering bytes without a reply: twice the wire time of 140 bytes plus 2 s.
TEST(SerialTimeouts, ReplyWaitBoundScalesWithTheSpeed) {
    // The line settings use the Windows codes: stopBits 0 is one stop bit and 2 is two. With the
    // start bit, 8/0/0 makes 1 + 8 + 0 + 1 = 10 bits, and 7/1/2 makes 1 + 7 + 1 + 2 = 11. The wire
    // time is rounded up before doubling: 12.15 ms at 115200 becomes 13, so 2 * 13 + 2000 = 2026.
    // Speed 0 gets a fixed bound instead of a division.
    struct Row {
        std::uint32_t speed;
        std::uint8_t byteSize, parity, stopBits;
        std::uint32_t boundMs;
    } rows[] = {
        {110, 8, 0, 0, 27456},  // 10 bits a character: 12728 ms for 140 bytes
        {300, 8, 0, 0, 11334},   {1200, 8, 0, 0, 4334}, {115200, 8, 0, 0, 2026},
        {921600, 8, 0, 0, 2004}, {9600, 7, 1, 2, 2322},  // 11 bits a character: 161 ms
        {0, 8, 0, 0, 30000},                             // no speed set
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        SerialLineSettings settings;
        settings.BaudRate = row.speed;
        settings.ByteSize = row.byteSize;
        settings.Parity = row.parity;
        settings.StopBits = row.stopBits;
        EXPECT_EQ(ReplyWaitBoundMs(settings), row.boundMs);
    }
}

struct ScreenRow {
    const char* name;
    std::string text;
    std::string screened;
    // Number of bytes replaced, not whether any were: " ab " gives 2.
    std::size_t replaced;
    friend void PrintTo(const ScreenRow& row, std::ostream* os) { *os << row.name; }
};

// The rows mark the limits of the allowed range: "!" (0x21) and "~" (0x7E) stay, while their
// neighbours, the blank (0x20) and 0x7F, become "0". The length never changes.
const ScreenRow kScreen[] = {
    {"Printable", "Pa$$w0rd", "Pa$$w0rd", 0},
    {"Empty", "", "", 0},
    {"Blank", "a b", "a0b", 1},
    {"LowestAndHighestAllowed", "!~", "!~", 0},
    {"Delete", "a\x7F", "a0", 1},
    {"Tab", "\tx", "0x", 1},
    {"Cyrillic", "\xEF\xE0\xF0\xEE\xEB\xFC", "000000", 6},  // "пароль" in Windows-1251
    {"ByteFF", "\xFF", "0", 1},
    {"TwoBlanks", " ab ", "0ab0", 2},
};

class Screening : public testing::TestWithParam<ScreenRow> {};

TEST_P(Screening, ReplacesEveryOtherByteByZeroDigit) {
    // A copy, because ScreenPassword changes its argument in place and the row is const. The next
    // line does the replacing, so the text has to be compared after it.
    std::string text = GetParam().text;
    EXPECT_EQ(ScreenPassword(text), GetParam().replaced);
    EXPECT_EQ(text, GetParam().screened);
}

INSTANTIATE_TEST_SUITE_P(Password, Screening, testing::ValuesIn(kScreen), test::RowName{});

struct DottedRow {
    const char* name;
    std::string o1, o2, o3, o4;
    std::string address;
    friend void PrintTo(const DottedRow& row, std::ostream* os) { *os << row.name; }
};

// Leading zeros are dropped from each octet text, and an empty or all-zero text becomes "0".
// Nothing else is checked: "0a0" becomes "a0", and "0 1" keeps its blank as " 1".
const DottedRow kDotted[] = {
    {"DefaultClock", "192", "168", "000", "060", "192.168.0.60"},
    {"EmptyOctetIsZero", "", "168", "0", "1", "0.168.0.1"},
    {"AllZerosIsZero", "000", "00", "0", "", "0.0.0.0"},
    {"TrailingZerosStay", "100", "10", "200", "1", "100.10.200.1"},
    {"LeadingZerosGo", "007", "001", "010", "099", "7.1.10.99"},
    {"LaterZerosAndLettersStay", "0a0", "1b", "x", "0 1", "a0.1b.x. 1"},
};

class DottedAddress : public testing::TestWithParam<DottedRow> {};

TEST_P(DottedAddress, FromOctetTexts) {
    const DottedRow& r = GetParam();
    EXPECT_EQ(DottedAddressFromOctets(r.o1, r.o2, r.o3, r.o4), r.address);
}

// Shares the prefix Password with the screening table; the suite names differ, so the full test
// names do not clash.
INSTANTIATE_TEST_SUITE_P(Password, DottedAddress, testing::ValuesIn(kDotted), test::RowName{});

}  // namespace
}  // namespace ntp
