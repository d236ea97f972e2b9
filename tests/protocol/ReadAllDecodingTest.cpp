// Read-all decoding: whole replies of both links through extraction and decoding, then the
// single-field cases on a hand-made ReplyCopy.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Bytes.h"
#include "protocol/Extraction.h"
#include "protocol/ReadAllDecoding.h"

namespace ntp {

// Stands in ntp itself, not in the unnamed namespace below, because gtest looks it up through the
// namespace of FieldAssignment. The second octet of the server address prints as S[1] := "239".
void PrintTo(const FieldAssignment& a, std::ostream* os) {
    *os << static_cast<char>(a.command) << '[' << a.position << "] := ";
    if (a.kind == FieldAssignment::Kind::Text) {
        *os << '"' << a.text << '"';
    } else {
        *os << (a.kind == FieldAssignment::Kind::ItemIndex ? "item " : "spin ") << a.value;
    }
}

namespace {

using test::operator+;
using test::Ascii;
using test::Bytes;
using test::Hex;
using Assignments = std::vector<FieldAssignment>;

using C = Command;
using P = TimePart;

// The position is the octet's place in the address, 0 to 3 from the left. The text keeps its
// leading zeros, and the value member stays 0.
FieldAssignment Octet(Command address, int octet, const char* text) {
    return {FieldAssignment::Kind::Text, address, octet, text, 0};
}
FieldAssignment Text(Command command, const char* text) {
    return {FieldAssignment::Kind::Text, command, 0, text, 0};
}
// The index is a list position, not always the number received: corrections are shifted by 99 and
// time zones by 12, while the two intervals use the number as it is.
FieldAssignment Item(Command command, std::int32_t index) {
    return {FieldAssignment::Kind::ItemIndex, command, 0, "", index};
}
// The position member holds the time part as an int, so three assignments of one command differ by
// it.
FieldAssignment Spin(Command command, TimePart part, std::int32_t value) {
    return {FieldAssignment::Kind::SpinValue, command, static_cast<int>(part), "", value};
}

// The three parts of the day time, seconds first, as the decoding sets them.
Assignments Day(std::int32_t s, std::int32_t m, std::int32_t h) {
    return {Spin(C::DayTime, P::Seconds, s), Spin(C::DayTime, P::Minutes, m),
            Spin(C::DayTime, P::Hours, h)};
}
Assignments Night(std::int32_t s, std::int32_t m, std::int32_t h) {
    return {Spin(C::NightTime, P::Seconds, s), Spin(C::NightTime, P::Minutes, m),
            Spin(C::NightTime, P::Hours, h)};
}

// Takes the left side by value and appends to that copy, so the constant lists below can be
// chained without being changed.
Assignments operator+(Assignments a, const Assignments& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Record = std::pair<char, std::string>;  // letter and value text

// Values that differ from every default of the form.
const std::vector<Record> kRecords = {
    {'G', "010000000254"}, {'M', "255255000000"}, {'C', "010000000007"}, {'S', "216239035004"},
    {'T', "-05"},          {'N', "00600"},        {'D', "01200"},        {'Z', "+03"},
    {'H', "27245"},        {'L', "84599"},        {'X', "010"},          {'Y', "003"},
};

// The lists are compared in order, so they follow the order in which the decoding gives its
// assignments, not just its content. They are cut into groups at the points where a test expects
// the decoding to skip or stop.
const Assignments kAddressFields = {
    Octet(C::Gateway, 0, "010"), Octet(C::Gateway, 1, "000"), Octet(C::Gateway, 2, "000"),
    Octet(C::Gateway, 3, "254"), Octet(C::Mask, 0, "255"),    Octet(C::Mask, 1, "255"),
    Octet(C::Mask, 2, "000"),    Octet(C::Mask, 3, "000"),    Octet(C::Clock, 0, "010"),
    Octet(C::Clock, 1, "000"),   Octet(C::Clock, 2, "000"),   Octet(C::Clock, 3, "007"),
};
const Assignments kServerFields = {Octet(C::Server, 0, "216"), Octet(C::Server, 1, "239"),
                                   Octet(C::Server, 2, "035"), Octet(C::Server, 3, "004")};
// "-05" stands at index -5 + 99 = 94.
const Assignments kCorrection = {Item(C::SecondCorrection, 94)};
const Assignments kPeriods = {Text(C::SyncPeriod, "00600"), Text(C::DcfTimeout, "01200")};
// "+03" stands at index 3 + 12 = 15.
const Assignments kZone = {Item(C::TimeZone, 15)};
// 7:34:05 and 23:29:59, seconds first.
const Assignments kTimes = {Spin(C::DayTime, P::Seconds, 5),    Spin(C::DayTime, P::Minutes, 34),
                            Spin(C::DayTime, P::Hours, 7),      Spin(C::NightTime, P::Seconds, 59),
                            Spin(C::NightTime, P::Minutes, 29), Spin(C::NightTime, P::Hours, 23)};
const Assignments kIntervals = {Item(C::TimeInterval, 10), Item(C::DateInterval, 3)};
// Must stay below its parts: objects of one source file are initialized in the order of their
// definitions, and these lists are built at run time.
const Assignments kAll =
    kAddressFields + kServerFields + kCorrection + kPeriods + kZone + kTimes + kIntervals;

// LAN: one frame, A0 and two bytes, then every record followed by FF.
Bytes LanReply(const std::vector<Record>& records) {
    // For kRecords this gives 3 + 92 bytes of letters and values + 12 end bytes = 107.
    Bytes bytes = Hex("A0 30 30");
    for (const auto& [letter, value] : records) bytes = bytes + Ascii(letter + value) + Hex("FF");
    return bytes;
}

// Serial: one frame per record, with line noise between frames that the extraction drops.
Bytes SerialReply(const std::vector<Record>& records) {
    Bytes bytes;
    for (const auto& [letter, value] : records) {
        // The leading 0D 0A is the noise. Each frame without it costs four bytes beyond its
        // record, so the twelve come to 92 + 12 * 4 = 140 of the 164 bytes received.
        bytes = bytes + Hex("0D 0A A0 30 30") + Ascii(letter + value) + Hex("FF");
    }
    return bytes;
}

// Works on a copy, so kRecords stays as it is for the other tests. A letter that is not in the
// list changes nothing.
std::vector<Record> With(std::vector<Record> records, char letter, const char* value) {
    for (auto& r : records) {
        if (r.first == letter) r.second = value;
    }
    return records;
}

std::vector<Record> Without(std::vector<Record> records, char letter) {
    std::erase_if(records, [&](const Record& r) { return r.first == letter; });
    return records;
}

// Marks the members behind ReplyCopy with digits, so that a read past its end would show.
void MarkBehindReplyCopy(ExchangeState& s) {
    // 0x39 is the character '9', and all four bytes are equal, so the byte order does not matter.
    // A read running past "N3600" at the end of the copy would pick up nines and spoil the
    // expected text.
    s.SentTotal = 0x39393939;
    s.WriteAllLeft = 0x39393939;
    SetPassword(s.CurPassword, "99999999");
}

// Takes a datagram the way of a read-all reply: the pending flag, the bytes and ReplyFlag are in
// place before the extraction runs, and the returned state is ready for DecodeReadAllReply.
ExchangeState ReceivedLan(const Bytes& datagram) {
    ExchangeState s;
    s.DecodePending = 1;
    test::Put(s.RecvBuf, 0, datagram);
    s.ReplyFlag = 1;
    ExtractLanReply(s);
    return s;
}

ExchangeState ReceivedSerial(const Bytes& bytes) {
    ExchangeState s;
    s.DecodePending = 1;
    test::Put(s.RecvBuf, 0, bytes);
    ExtractSerialReply(s);
    return s;
}

// Whole replies as they arrive, through the link's extraction, with values unlike the defaults.
struct ReplyRow {
    const char* name;
    Link link;
    Bytes received;
    // The length after the extraction, not the number of bytes received: on serial the noise
    // between the frames is no longer counted.
    std::uint32_t replyLen;
    friend void PrintTo(const ReplyRow& row, std::ostream* os) { *os << row.name; }
};

// In the last row Y has two digits instead of three, so the reply is one byte shorter, but "03"
// still converts to item 3 and the result is the same.
const ReplyRow kReplyRows[] = {
    {"Lan_107Bytes", Link::Lan, LanReply(kRecords), 107},
    {"Serial_TwelveFrames_140Bytes", Link::Serial, SerialReply(kRecords), 140},
    {"Lan_106Bytes_DecodedAllTheSame", Link::Lan, LanReply(With(kRecords, 'Y', "03")), 106},
};

class WholeReply : public testing::TestWithParam<ReplyRow> {};

TEST_P(WholeReply, SetsAllTwelveParameters) {
    const ReplyRow& row = GetParam();
    const ExchangeState s =
        row.link == Link::Lan ? ReceivedLan(row.received) : ReceivedSerial(row.received);
    // Checked with ASSERT, because with a wrong extraction a mismatch in the fields would tell
    // nothing about the decoding.
    ASSERT_EQ(s.ReplyLen, row.replyLen);
    const ReadAllDecoding d = DecodeReadAllReply(s, row.link);
    EXPECT_EQ(d.assignments, kAll);
    EXPECT_FALSE(d.error.has_value());
}

INSTANTIATE_TEST_SUITE_P(ReadAllDecoding, WholeReply, testing::ValuesIn(kReplyRows),
                         test::RowName{});

// A reply the clock sends is read by the parser of the records; one that is not quite it (a
// letter in the lead, a value one byte short) as the platform reads it, letter by letter.
TEST(ReadAllDecoding, NearlyAReplyReadAsThePlatformReadsIt) {
    Bytes letterInLead = LanReply(kRecords);
    letterInLead[2] = 'G';  // the search finds 'G' there, the octets after it
    const ExchangeState s = ReceivedLan(letterInLead);
    const Assignments found = DecodeReadAllReply(s, Link::Lan).assignments;
    const Assignments rest(kAll.begin() + 4, kAll.end());
    EXPECT_EQ(found, (Assignments{Octet(C::Gateway, 0, "G01"), Octet(C::Gateway, 1, "000"),
                                  Octet(C::Gateway, 2, "000"), Octet(C::Gateway, 3, "025")} +
                      rest));
    for (const Bytes& received : {LanReply(kRecords), letterInLead, SerialReply(kRecords),
                                  SerialReply(With(kRecords, 'N', "0600"))}) {
        const bool lan = received[0] == 0xA0;  // the serial bytes begin with line noise
        const ExchangeState e = lan ? ReceivedLan(received) : ReceivedSerial(received);
        const Link link = lan ? Link::Lan : Link::Serial;
        EXPECT_EQ(DecodeReadAllReply(e, link).assignments, SearchReadAllReply(e, link).assignments);
    }
}

// A letter that is not found adds no assignments, and the parameters after it are still decoded.
TEST(ReadAllDecoding, ReplyMissingSLeavesTheServerFieldsAlone) {
    const ExchangeState s = ReceivedLan(LanReply(Without(kRecords, 'S')));
    EXPECT_EQ(DecodeReadAllReply(s, Link::Lan).assignments,
              kAddressFields + kCorrection + kPeriods + kZone + kTimes + kIntervals);
}

// The record is the bare letter T followed by its end byte. Converting the empty text fails, which
// ends the decoding: the valid records behind it give nothing, but the addresses set before it are
// kept.
TEST(ReadAllDecoding, EmptyTTextStopsAfterTheAddresses) {
    const ExchangeState s = ReceivedLan(LanReply(With(kRecords, 'T', "")));
    const ReadAllDecoding d = DecodeReadAllReply(s, Link::Lan);
    EXPECT_EQ(d.assignments, kAddressFields + kServerFields);
    ASSERT_TRUE(d.error.has_value());
    EXPECT_EQ(d.error->Text(), "");
    EXPECT_STREQ(d.error->what(), "'' is not a valid integer value");
}

// The conversion is strict, so one trailing letter fails the whole text instead of giving 3. T, N
// and D come before Z and stay; H, L, X and Y are not reached.
TEST(ReadAllDecoding, MalformedZoneStopsAfterThePeriods) {
    const ExchangeState s = ReceivedLan(LanReply(With(kRecords, 'Z', "+3a")));
    const ReadAllDecoding d = DecodeReadAllReply(s, Link::Lan);
    EXPECT_EQ(d.assignments, kAddressFields + kServerFields + kCorrection + kPeriods);
    ASSERT_TRUE(d.error.has_value());
    EXPECT_EQ(d.error->Text(), "+3a");
}

TEST(ReadAllDecoding, LanCopyKeepsBytesBehind122FromAnEarlierSerialCopy) {
    // A serial read-all left a full copy; a LAN reply of only 'X' overwrites bytes 0 to 121.
    ExchangeState s = ReceivedSerial(SerialReply(kRecords));
    // Clears the serial bytes from RecvBuf, so that the second extraction sees the short datagram
    // alone while ReplyCopy keeps its old content.
    test::Put(s.RecvBuf, 0, Bytes(kRecvBufSize, 0));
    test::Put(s.RecvBuf, 0, LanReply({{'X', "042"}}));
    ExtractLanReply(s);
    // With no link marked the whole copy is searched: 'Y' still stands behind index 121.
    const Assignments found = DecodeReadAllReply(s, Link::None).assignments;
    // In the 140 bytes of the serial reply the last X stands at 127 and Y at 135. The new X at
    // index 3 is met first and gives 42, not the old 10, and Y gives its old 3.
    EXPECT_EQ(found, (Assignments{Item(C::TimeInterval, 42), Item(C::DateInterval, 3)}));
}

// Single fields at a given place of an otherwise zero ReplyCopy.
struct FieldRow {
    const char* name;
    Link link;
    // Index of the letter in ReplyCopy. Most rows use 3, the place of the first record behind the
    // three leading bytes of a reply.
    std::size_t at;
    Bytes copy;  // as the extraction leaves it: NUL for each end byte
    Assignments assignments;
    // No value means that the decoding ends without an error. An empty string is different: it
    // expects an error whose offending text is empty.
    std::optional<std::string> errorText;
    friend void PrintTo(const FieldRow& row, std::ostream* os) { *os << row.name; }
};

// Adds the NUL that ends a value in the copy. Rows at the end of the buffer use Ascii alone, so
// that the buffer's end has to stop the read.
Bytes Field(const char* letterAndValue) {
    return Ascii(letterAndValue) + Hex("00");
}

// Traced values: "T+05" gives 5 + 99 = 104, and 86400 seconds make hour 24, which wraps to 0. -61
// divides toward zero into -1 minute and -1 second. In "DN12" the search for N hits inside the
// value of D, so N reads "12" and D reads "N12". Octets are cut at fixed steps of three, so a NUL
// within one shortens that octet and leaves the next in place.
const FieldRow kFieldRows[] = {
    {"T_Plus05_Index104", Link::Lan, 3, Field("T+05"), {Item(C::SecondCorrection, 104)}, {}},
    {"T_Minus99_Index0", Link::Lan, 3, Field("T-99"), {Item(C::SecondCorrection, 0)}, {}},
    {"T_Plus00_Index99", Link::Lan, 3, Field("T+00"), {Item(C::SecondCorrection, 99)}, {}},
    {"Z_Minus12_Index0", Link::Lan, 3, Field("Z-12"), {Item(C::TimeZone, 0)}, {}},
    {"Z_Plus12_Index24", Link::Lan, 3, Field("Z+12"), {Item(C::TimeZone, 24)}, {}},
    {"N_03600_KeptAsText", Link::Lan, 3, Field("N03600"), {Text(C::SyncPeriod, "03600")}, {}},
    {"D_TextAsReceived", Link::Lan, 3, Field("D99999"), {Text(C::DcfTimeout, "99999")}, {}},
    {"H_28800", Link::Lan, 3, Field("H28800"), Day(0, 0, 8), {}},
    {"H_86399", Link::Lan, 3, Field("H86399"), Day(59, 59, 23), {}},
    {"H_86400_WrapsToMidnight", Link::Lan, 3, Field("H86400"), Day(0, 0, 0), {}},
    {"H_NoDigitsIsMidnight", Link::Lan, 3, Field("Habc"), Day(0, 0, 0), {}},
    {"H_NegativeTruncatesTowardZero", Link::Lan, 3, Field("H-61"), Day(-1, -1, 0), {}},
    {"L_68400_NightFields", Link::Lan, 3, Field("L68400"), Night(0, 0, 19), {}},
    {"X_025_Index25", Link::Lan, 3, Field("X025"), {Item(C::TimeInterval, 25)}, {}},
    {"Y_005_Index5", Link::Lan, 3, Field("Y005"), {Item(C::DateInterval, 5)}, {}},
    {"OctetGroup19ThenNul",
     Link::Lan,
     3,
     Ascii("G19") + Hex("00") + Field("168000001"),
     {Octet(C::Gateway, 0, "19"), Octet(C::Gateway, 1, "168"), Octet(C::Gateway, 2, "000"),
      Octet(C::Gateway, 3, "001")},
     {}},
    {"OctetsKeptAsReceived",
     Link::Lan,
     3,
     Field("S001256abc 7 "),
     {Octet(C::Server, 0, "001"), Octet(C::Server, 1, "256"), Octet(C::Server, 2, "abc"),
      Octet(C::Server, 3, " 7 ")},
     {}},
    {"FirstOccurrenceWins",
     Link::Lan,
     3,
     Field("T+05") + Field("T-05"),
     {Item(C::SecondCorrection, 104)},
     {}},
    {"LetterInsideAnotherValueTakenFirst",
     Link::Lan,
     3,
     Field("DN12"),
     {Text(C::SyncPeriod, "12"), Text(C::DcfTimeout, "N12")},
     {}},
    {"X_StrictConversionFails", Link::Lan, 3, Field("X2 5"), {}, "2 5"},
    {"Serial_LetterAt139Found_ValueBeyondLimitRead",
     Link::Serial,
     139,
     Field("X025"),
     {Item(C::TimeInterval, 25)},
     {}},
    {"Serial_LetterAt140NotFound", Link::Serial, 140, Field("X025"), {}, {}},
    {"Lan_LetterAt116Found", Link::Lan, 116, Field("X025"), {Item(C::TimeInterval, 25)}, {}},
    {"Lan_LetterAt117NotFound", Link::Lan, 117, Field("X025"), {}, {}},
    {"Neither_LetterAt1000Found", Link::None, 1000, Field("X025"), {Item(C::TimeInterval, 25)}, {}},
    // The end of ReplyCopy: groups and texts stop there, nothing behind it is read.
    {"End_OctetGroupsCut",
     Link::None,
     1016,
     Ascii("G1921680"),
     {Octet(C::Gateway, 0, "192"), Octet(C::Gateway, 1, "168"), Octet(C::Gateway, 2, "0"),
      Octet(C::Gateway, 3, "")},
     {}},
    {"End_AddressLetterInLastByte",
     Link::None,
     1023,
     Ascii("M"),
     {Octet(C::Mask, 0, ""), Octet(C::Mask, 1, ""), Octet(C::Mask, 2, ""), Octet(C::Mask, 3, "")},
     {}},
    {"End_TextWithoutNul", Link::None, 1019, Ascii("N3600"), {Text(C::SyncPeriod, "3600")}, {}},
    {"End_TextLetterInLastByte", Link::None, 1023, Ascii("D"), {Text(C::DcfTimeout, "")}, {}},
    {"End_TimeOfDayWithoutNul", Link::None, 1018, Ascii("L28800"), Night(0, 0, 8), {}},
    {"End_ConvertedLetterInLastByte", Link::None, 1023, Ascii("Y"), {}, ""},
    {"NothingFound", Link::Lan, 0, Hex("A0 30 30 00 31 32 33"), {}, {}},
};

class ReadAllFields : public testing::TestWithParam<FieldRow> {};

// Writes ReplyCopy directly and skips the extraction, so a row can put a letter at an exact index,
// up to the last byte.
TEST_P(ReadAllFields, Decoded) {
    const FieldRow& row = GetParam();
    ExchangeState s;
    test::Put(s.ReplyCopy, row.at, row.copy);
    MarkBehindReplyCopy(s);
    const ReadAllDecoding d = DecodeReadAllReply(s, row.link);
    EXPECT_EQ(d.assignments, row.assignments);
    // Must stop the test on a mismatch, since the lines below read the row's text whenever the
    // decoding gave an error.
    ASSERT_EQ(d.error.has_value(), row.errorText.has_value());
    if (d.error) {
        EXPECT_EQ(d.error->Text(), *row.errorText);
    }
}

INSTANTIATE_TEST_SUITE_P(ReadAllDecoding, ReadAllFields, testing::ValuesIn(kFieldRows),
                         test::RowName{});

// The limit bounds the index of the letter, not of its value. On serial an X at 139 is found and
// its digits are read from 140 to 142, while one at 140 is not; on LAN the last index searched is
// 116. With no link the limit is the full 1024 bytes.
TEST(SearchLimit, ByLink) {
    EXPECT_EQ(SearchLimit(Link::Serial), 140u);
    EXPECT_EQ(SearchLimit(Link::Lan), 117u);
    EXPECT_EQ(SearchLimit(Link::None), 1024u);
}

}  // namespace
}  // namespace ntp
