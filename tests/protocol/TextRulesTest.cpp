// The small rules every program takes from the core: outside text made safe to show, IPv4 and
// HOST:PORT texts, the address payload, the time of day, the password rule, a
// parameter's payload.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/HostText.h"
#include "protocol/Password.h"
#include "protocol/PayloadValues.h"
#include "protocol/ReplyRecords.h"
#include "protocol/SafeText.h"
#include "protocol/TimeOfDay.h"

namespace ntp {
namespace {

// Read as UTF-8: letters of any script stay; C0, DEL, C1 (single or in UTF-8) and bytes that are
// no well-formed UTF-8 become \xNN. A single-byte text keeps ASCII only.
TEST(SafeTextTest, EachByteThatMayNotBeShownIsWrittenAsHex) {
    // Each row gives one input and what three ways of rendering it must return. The text is a
    // std::string because the row with "nul\0end" passes its length of 7; built from a plain
    // pointer it would stop at "nul" and the zero byte would go untested.
    const struct {
        std::string text;
        // Malformed UTF-8 is escaped byte by byte, so no byte is lost: the overlong C0 AF, the
        // surrogate ED A0 80 and F4 90 80 80, which lies past U+10FFFF, all come out as hex, while
        // the well-formed C2 A0 stays.
        const char* utf8;
        // In this column the backslash is escaped too. The typed characters back\x1B therefore
        // become back\x5Cx1B and cannot be mistaken for an escaped byte 0x1B.
        const char* singleByte;   // \xNN, '\' as \x5C
        const char* substituted;  // '?'
    } cases[] = {
        {"plain 1.2.3.4", "plain 1.2.3.4", "plain 1.2.3.4", "plain 1.2.3.4"},
        {"", "", "", ""},
        {std::string("nul\0end", 7), "nul\\x00end", "nul\\x00end", "nul?end"},
        {"tab\tlf\n", "tab\\x09lf\\x0A", "tab\\x09lf\\x0A", "tab?lf?"},
        {"\x1b[31m", "\\x1B[31m", "\\x1B[31m", "?[31m"},
        {"del \x7f~", "del \\x7F~", "del \\x7F~", "del ?~"},
        {"csi \xc2\x9b", "csi \\xC2\\x9B", "csi \\xC2\\x9B", "csi ??"},
        {"bare \x9b", "bare \\x9B", "bare \\x9B", "bare ?"},
        {"\xd0\x9d\xd0\xa2", "\xd0\x9d\xd0\xa2", "\\xD0\\x9D\\xD0\\xA2", "????"},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80",
         "\\xE2\\x82\\xAC \\xF0\\x9F\\x98\\x80", "??? ????"},
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0", "nbsp \\xC2\\xA0", "nbsp ??"},
        {"cut \xe2\x82", "cut \\xE2\\x82", "cut \\xE2\\x82", "cut ??"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF", "overlong \\xC0\\xAF", "overlong ??"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80", "surrogate \\xED\\xA0\\x80",
         "surrogate ???"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xF4\\x90\\x80\\x80", "beyond \\xF4\\x90\\x80\\x80",
         "beyond ????"},
        {"cp1251 \xcd\xd2\xcf", "cp1251 \\xCD\\xD2\\xCF", "cp1251 \\xCD\\xD2\\xCF", "cp1251 ???"},
        {"back\\x1B", "back\\x1B", "back\\x5Cx1B", "back\\x1B"},
    };
    // The failure messages print the escaped column instead of the input, which may hold control
    // bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(SafeText(c.text), c.utf8) << c.utf8;
        // The string starts with "[" to show that AppendSafeText adds to what is there and does
        // not overwrite it.
        std::string single = "[";
        AppendSafeText(single, c.text, TextBytes::SingleByte, true);
        EXPECT_EQ(single, std::string("[") + c.singleByte) << c.utf8;
        EXPECT_EQ(SafeText(c.text, '?'), c.substituted) << c.utf8;
        // A text counts as safe exactly when SafeText would leave it unchanged, so the expected
        // value comes from comparing the two columns.
        EXPECT_EQ(IsSafeText(c.text), c.text == c.utf8) << c.utf8;
        // Escaping a second time must change nothing. This holds because the backslash that an
        // escape brings in is itself allowed in this mode.
        EXPECT_TRUE(IsSafeText(SafeText(c.text))) << c.utf8;
    }
}

// JSON's view of the same rule: what a JSON writer makes of SafeText's result.
TEST(SafeTextTest, JsonStringsAreTheSafeTextQuoted) {
    // Two escapings follow one another. Byte 0x1B first becomes the four characters \x1B, then
    // JSON doubles the backslash to \\x1B, so a JSON reader gets the visible escape and not the
    // control byte. Quotes and backslashes of the input get the JSON escape alone.
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\clocks", "\"C:\\\\clocks\""},
        {"esc \x1b[2J", "\"esc \\\\x1B[2J\""},
        {"\xd0\x9d\xd0\xa2", "\"\xd0\x9d\xd0\xa2\""},
    };
    for (const auto& c : cases) {
        std::string out = "[";
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, std::string("[") + c.json) << c.text;
    }
}

TEST(Ipv4TextTest, DottedAddressesReadAndWrittenOneWay) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> address;
    } cases[] = {
        {"192.168.0.60", 0xC0A8003C},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"010.001.000.099", 0x0A010063},
        {"127.0.0.1", 0x7F000001},
        {"256.0.0.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..3.4", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"0001.2.3.4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"127.1", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIpv4(c.text), c.address) << c.text;
        if (c.address) {
            EXPECT_EQ(ParseIpv4(FormatIpv4(*c.address)), c.address) << c.text;
        }
    }
    const struct {
        std::uint32_t address;
        const char* text;
        const char* withPort;
        // The payload has three digits for each octet and no dots, so its width is fixed at
        // twelve: 0x0A01FF09 is 10, 1, 255, 9 and becomes 010 001 255 009 run together.
        const char* payload;
    } formats[] = {
        {0xC0A8003C, "192.168.0.60", "192.168.0.60:80", "192168000060"},
        {0, "0.0.0.0", "0.0.0.0:80", "000000000000"},
        {0xFFFFFFFF, "255.255.255.255", "255.255.255.255:80", "255255255255"},
        {0x0A01FF09, "10.1.255.9", "10.1.255.9:80", "010001255009"},
    };
    for (const auto& f : formats) {
        EXPECT_EQ(FormatIpv4(f.address), f.text);
        char buffer[kIpv4TextLength];
        // The end of the text is taken from the function's result, so this check does not rely on
        // a terminating zero in the buffer.
        EXPECT_EQ(std::string(buffer, FormatIpv4Into(buffer, f.address)), f.text);
        EXPECT_EQ(FormatHostPort(f.address, 80), f.withPort);
        EXPECT_EQ(AddressPayload(f.address), f.payload);
        EXPECT_EQ(ParseAddressPayload(f.payload), f.address) << f.payload;
    }
    EXPECT_EQ(FormatHostPort("clock.example", 65535), "clock.example:65535");
    EXPECT_TRUE(IsLoopbackIpv4(0x7F000001) && IsLoopbackIpv4(0x7FFFFFFF));
    EXPECT_FALSE(IsLoopbackIpv4(0x80000001) || IsLoopbackIpv4(0x7EFFFFFF));
}

TEST(Ipv4TextTest, AddressPayloadsOtherThanTwelveDigitsOfOctetsAreRefused) {
    for (const char* payload : {"19216800006", "1921680000600", "256000000001", "192168000 60",
                                "19216800006x", "+92168000060", "", "192.168.0.60"}) {
        EXPECT_EQ(ParseAddressPayload(payload), std::nullopt) << payload;
    }
}

// The two ends of a network, for every prefix length that has them; /31 and /32 have none.
TEST(Ipv4TextTest, TheBroadcastAndTheOwnAddressOfANetwork) {
    using End = NetworkEnd;
    const struct {
        const char* address;
        const char* ip;
        const char* mask;
        End end;
    } cases[] = {
        {"10.1.2.255", "10.1.2.7", "255.255.255.0", End::Broadcast},
        {"10.1.2.0", "10.1.2.7", "255.255.255.0", End::Network},
        {"10.1.2.254", "10.1.2.7", "255.255.255.0", End::None},
        {"10.1.2.1", "10.1.2.7", "255.255.255.0", End::None},
        {"10.1.2.7", "10.1.2.7", "255.255.255.0", End::None},
        {"10.1.3.255", "10.1.2.7", "255.255.255.0", End::None},
        {"10.1.1.255", "10.1.2.7", "255.255.255.0", End::None},
        {"10.1.3.255", "10.1.2.7", "255.255.254.0", End::Broadcast},
        {"10.1.2.255", "10.1.2.7", "255.255.254.0", End::None},
        {"10.1.2.0", "10.1.2.7", "255.255.254.0", End::Network},
        {"127.255.255.255", "127.0.0.1", "255.0.0.0", End::Broadcast},
        {"127.0.0.0", "127.0.0.1", "255.0.0.0", End::Network},
        {"127.0.0.2", "127.0.0.1", "255.0.0.0", End::None},
        {"192.168.0.63", "192.168.0.60", "255.255.255.192", End::Broadcast},
        {"192.168.0.64", "192.168.0.60", "255.255.255.192", End::None},
        {"192.168.0.3", "192.168.0.1", "255.255.255.252", End::Broadcast},
        {"192.168.0.0", "192.168.0.1", "255.255.255.252", End::Network},
        {"192.168.0.2", "192.168.0.1", "255.255.255.252", End::None},
        // A point-to-point /31: both addresses are hosts'. A /32: the one host.
        {"192.168.0.1", "192.168.0.0", "255.255.255.254", End::None},
        {"192.168.0.0", "192.168.0.0", "255.255.255.254", End::None},
        {"192.168.0.1", "192.168.0.1", "255.255.255.255", End::None},
        {"255.255.255.255", "10.1.2.7", "0.0.0.0", End::Broadcast},
        {"0.0.0.0", "10.1.2.7", "0.0.0.0", End::Network},
    };
    for (const auto& c : cases) {
        const auto address = ParseIpv4(c.address);
        const auto ip = ParseIpv4(c.ip);
        const auto mask = ParseIpv4(c.mask);
        // The three optionals are dereferenced below, so a mistyped address in the table has to
        // stop the test here.
        ASSERT_TRUE(address && ip && mask) << c.address;
        EXPECT_EQ(NetworkEndIpv4(*address, *ip, *mask), c.end)
            << c.address << " of " << c.ip << " mask " << c.mask;
    }
}

TEST(HostPortTest, HostAndPortOrTheirFault) {
    const struct {
        const char* text;
        // A second colon is the host's fault, not the port's, so IPv6 texts such as ::1 give
        // BadHost. Control bytes and DEL are refused in a host, but bytes above 0x7F pass.
        HostPortError error;
        const char* host;
        const char* port;
        // The number is 0 when the text names no port. That cannot be confused with a given port,
        // because "h:0" is refused as BadPort.
        std::uint16_t number;
    } cases[] = {
        {"192.168.0.60", HostPortError::None, "192.168.0.60", "", 0},
        {"192.168.0.60:8080", HostPortError::None, "192.168.0.60", "8080", 8080},
        {"clock-7.lan:1", HostPortError::None, "clock-7.lan", "1", 1},
        {"h:65535", HostPortError::None, "h", "65535", 65535},
        {"h:65536", HostPortError::BadPort, "", "", 0},
        {"h:0", HostPortError::BadPort, "", "", 0},
        {"h:", HostPortError::BadPort, "", "", 0},
        {"h:8o", HostPortError::BadPort, "", "", 0},
        {":80", HostPortError::BadHost, "", "", 0},
        {"", HostPortError::BadHost, "", "", 0},
        {"a b:80", HostPortError::BadHost, "", "", 0},
        {"[::1]:80", HostPortError::BadHost, "", "", 0},
        {"::1", HostPortError::BadHost, "", "", 0},
        {"fe80::1:80", HostPortError::BadHost, "", "", 0},
        {"user@h", HostPortError::BadHost, "", "", 0},
        {"h/24", HostPortError::BadHost, "", "", 0},
        {"h\x7f", HostPortError::BadHost, "", "", 0},
        {"h\x01:80", HostPortError::BadHost, "", "", 0},
        {"h\xd0\x9d:80", HostPortError::None, "h\xd0\x9d", "80", 80},
    };
    for (const auto& c : cases) {
        // A new object for each row lets the failing rows show that nothing is left in the result:
        // "h:65536" must give an empty host even though "h" alone would be accepted.
        HostPort parsed;
        EXPECT_EQ(ParseHostPort(c.text, parsed), c.error) << c.text;
        EXPECT_EQ(parsed.host, c.host) << c.text;
        EXPECT_EQ(parsed.port, c.port) << c.text;
        EXPECT_EQ(parsed.portNumber, c.number) << c.text;
    }
}

TEST(TimeOfDayTest, SecondsAndTheirClockText) {
    // Hours are not wrapped at a day: 99999 is 27 * 3600 + 46 * 60 + 39 and reads 27:46:39. 86399
    // is the last second of a day.
    const struct {
        std::int64_t seconds;
        const char* text;
        TimeParts parts;
    } cases[] = {
        {0, "00:00:00", {0, 0, 0}},        {3600, "01:00:00", {1, 0, 0}},
        {45296, "12:34:56", {12, 34, 56}}, {86399, "23:59:59", {23, 59, 59}},
        {99999, "27:46:39", {27, 46, 39}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTimeOfDay(c.seconds), c.text);
        EXPECT_EQ(SplitSeconds(c.seconds), c.parts) << c.text;
        // Joining must undo the splitting, also past 24 hours: 12, 34 and 56 give 43200 + 2040 +
        // 56 = 45296.
        EXPECT_EQ(JoinSeconds(c.parts.hours, c.parts.minutes, c.parts.seconds), c.seconds);
        char buffer[kTimeOfDayTextLength];
        EXPECT_EQ(std::string(buffer, FormatTimeOfDayInto(buffer, c.seconds)), c.text);
    }
    // Reading is stricter than writing: 24:00:00 is refused, so a text formatted from 86400 or
    // more does not read back. One-digit fields are accepted, as in 1:2:3, which is 3600 + 120 + 3
    // = 3723.
    const struct {
        const char* text;
        std::optional<std::int64_t> seconds;
    } parses[] = {
        {"12:34:56", 45296},
        {"1:2:3", 3723},
        {"0:0:0", 0},
        {"23:59:59", 86399},
        {"24:00:00", std::nullopt},
        {"12:60:00", std::nullopt},
        {"12:00:60", std::nullopt},
        {"123:00:00", std::nullopt},
        {"12:00", std::nullopt},
        {"12:00:00:00", std::nullopt},
        {"12::00", std::nullopt},
        {"-1:00:00", std::nullopt},
        {"12:00:0x", std::nullopt},
        {"", std::nullopt},
        {"12:00:00 ", std::nullopt},
    };
    for (const auto& p : parses) EXPECT_EQ(ParseTimeOfDay(p.text), p.seconds) << p.text;
}

// A payload read by its row: the width and the bytes of the encoding, the numbers whatever their
// range (the callers check ranges), the value of an address only when each octet is one.
TEST(PayloadValuesTest, EachEncodingReadByItsRow) {
    const struct {
        Command command;
        const char* payload;
        // For 192168000300 the digits can be read, yet 300 is no octet, so the numbers are there
        // while the address value is not.
        std::optional<std::int64_t> value;  // nothing: no value (see `numbers`)
        bool numbers;                       // read at all
        // Reading and range are separate results: "+13" is a well-formed time zone and reads as
        // 13, but lies outside its row's limits. "+5" has the wrong width and is not read at all.
        bool inRange;                       // within the row's range
    } cases[] = {
        {Command::Gateway, "192168000001", 0xC0A80001, true, true},
        {Command::Mask, "255255255000", 0xFFFFFF00, true, true},
        {Command::Clock, "000000000000", 0, true, true},
        {Command::Clock, "192168000300", std::nullopt, true, false},
        {Command::Clock, "19216800001", std::nullopt, false, false},
        {Command::Clock, "1921680000010", std::nullopt, false, false},
        {Command::Clock, "192.168.0.01", std::nullopt, false, false},
        {Command::SecondCorrection, "+05", 5, true, true},
        {Command::SecondCorrection, "-99", -99, true, true},
        {Command::SecondCorrection, "-00", 0, true, true},
        {Command::TimeZone, "+13", 13, true, false},
        {Command::TimeZone, "05", std::nullopt, false, false},
        {Command::TimeZone, "+5", std::nullopt, false, false},
        {Command::TimeZone, "+-5", std::nullopt, false, false},
        {Command::SyncPeriod, "03600", 3600, true, true},
        {Command::SyncPeriod, "00059", 59, true, false},
        {Command::SyncPeriod, "99999", 99999, true, false},
        {Command::SyncPeriod, "3600", std::nullopt, false, false},
        {Command::SyncPeriod, "+3600", std::nullopt, false, false},
        {Command::DayTime, "28800", 28800, true, true},
        {Command::DayTime, "86400", 86400, true, false},
        {Command::DayTime, "2880a", std::nullopt, false, false},
        {Command::TimeInterval, "025", 25, true, true},
        {Command::TimeInterval,
         "\x1b"
         "25",
         std::nullopt, false, false},
        {Command::DateInterval, "", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        // The lookup result is dereferenced at once, so a command added to the table above must
        // have a parameter row.
        const ParameterRow& row = *FindParameterRow(c.command);
        const std::optional<PayloadNumbers> read = ReadPayload(row, c.payload);
        ASSERT_EQ(read.has_value(), c.numbers) << row.key << " " << c.payload;
        // Past the assertion above, an empty result is one the row expected, and there is nothing
        // further to check in it.
        if (!read) continue;
        // An address is read as four numbers, one for each octet, and the other encodings as a
        // single one. Within therefore has to judge all four octets of an address.
        EXPECT_EQ(read->count, row.encoding == Encoding::Address ? 4u : 1u) << c.payload;
        EXPECT_EQ(read->Within(row.low, row.high), c.inRange) << row.key << " " << c.payload;
        if (c.value) {
            EXPECT_EQ(read->Value(), c.value) << row.key << " " << c.payload;
        }
        // This also covers the row without an expected value that the check above skips: for
        // 192168000300 both readers must return nothing.
        if (row.encoding == Encoding::Address) {
            EXPECT_EQ(read->Value(), ParseAddressPayload(c.payload)) << c.payload;
        }
    }
}

// The bytes of a literal, zero bytes included, without its terminating zero.
template <std::size_t N>
std::string Literal(const char (&text)[N]) {
    // N counts the terminating zero of the literal, hence the minus one. Building from the array
    // as a pointer would cut "T025\xFF\0\0" at its first zero byte and give 5 bytes instead of 7.
    return std::string(text, N - 1);
}

// The records of what a clock sends back, with literal bytes of each link.
TEST(ReplyRecordsTest, RecordsOfADatagramAndOfSerialFrames) {
    const struct {
        const char* name;
        Link link;
        // The literals are split after \xA0 because a hex escape takes in all hex digits that
        // follow it: "\xA000" would be read as one number too large for a char.
        std::string bytes;
        // The start byte, the two characters after it and the end byte 0xFF are not part of a
        // record. A datagram has one start byte for all its records, while on the serial line each
        // frame brings its own and bytes before it are skipped. The flag is false when the data
        // stops before 0xFF, as with "Z0".
        std::vector<std::pair<std::string, bool>> records;  // letter and payload, ended
        // The reason is filled only when no start byte is found where it is needed. Cut data
        // leaves it empty and shows in the ended flag.
        const char* why;
    } cases[] = {
        {"datagram",
         Link::Lan,
         Literal("\xA0"
                 "00G192168000001\xFFM255255255000\xFF"),
         {{"G192168000001", true}, {"M255255255000", true}},
         ""},
        {"datagram with a trailer",
         Link::Lan,
         Literal("\xA0"
                 "00T025\xFFV12345678\xFF"),
         {{"T025", true}, {"V12345678", true}},
         ""},
        {"cut datagram",
         Link::Lan,
         Literal("\xA0"
                 "00T025\xFFZ0"),
         {{"T025", true}, {"Z0", false}},
         ""},
        {"no start byte",
         Link::Lan,
         Literal("00T025\xFF"),
         {},
         "it does not begin with the start byte 0xA0"},
        {"serial frames",
         Link::Serial,
         Literal("xx\xA0"
                 "00T025\xFF\xA0"
                 "00Z005\xFF"),
         {{"T025", true}, {"Z005", true}},
         ""},
        {"cut serial frame",
         Link::Serial,
         Literal("\xA0"
                 "00T02"),
         {{"T02", false}},
         ""},
        {"short serial frame",
         Link::Serial,
         Literal("\xA0"
                 "0\xFF"),
         {{"", true}},
         ""},
        {"no serial frame",
         Link::Serial,
         Literal("T025\xFF\0\0"),
         {},
         "it holds no start byte 0xA0"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        const ReplyRecords records = RecordsOf(c.link, {data, c.bytes.size()}, why);
        EXPECT_EQ(why, c.why) << c.name;
        // The loop below indexes both lists by the same number, so unequal sizes must end the test
        // first.
        ASSERT_EQ(records.size(), c.records.size()) << c.name;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].bytes, c.records[i].first) << c.name << " " << i;
            EXPECT_EQ(records[i].ended, c.records[i].second) << c.name << " " << i;
        }
    }
    // Records past the rows of the table and the piece after them are not looked at.
    std::string many = Literal(
        "\xA0"
        "00");
    // Twenty records must exceed kMostReplyRecords for the limit to show. If that constant grows
    // to 20 or more, this loop has to grow with it.
    for (int i = 0; i < 20; ++i) many += Literal("T025\xFF");
    std::string why;
    EXPECT_EQ(
        RecordsOf(Link::Lan, {reinterpret_cast<const std::uint8_t*>(many.data()), many.size()}, why)
            .size(),
        kMostReplyRecords);
}

// The password rule of the window, the tool and the simulated clock alike.
TEST(PasswordRuleTest, UpToEightCharactersFrom0x21To0x7E) {
    // The rows touch both edges of the range: '!' is 0x21 and '~' is 0x7E, while space and DEL lie
    // one step outside. Eight characters fit and nine do not, and the empty password is allowed.
    const struct {
        std::string text;
        bool fits;
    } cases[] = {
        {"", true},           {"a", true},          {"12345678", true}, {"!~}{|`_^", true},
        {"123456789", false}, {"pass word", false}, {"tab\t", false},   {"del\x7f", false},
        {"\xd0\x9f", false},  {"\xa0", false},      {" x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FitsPasswordRule(c.text), c.fits) << c.text;
    // The explicit length of 3 carries the zero byte into the string. Without it the text would be
    // "ab", which fits the rule.
    EXPECT_FALSE(FitsPasswordRule(std::string("ab\0", 3)));
}

}  // namespace
}  // namespace ntp
