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

void PrintTo(const FieldAssignment& a, std::ostream* os) {
    *os << a.field << " := ";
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

FieldAssignment Text(const char* field, const char* text) {
    return {FieldAssignment::Kind::Text, field, text, 0};
}
FieldAssignment Item(const char* field, std::int32_t index) {
    return {FieldAssignment::Kind::ItemIndex, field, "", index};
}
FieldAssignment Spin(const char* field, std::int32_t value) {
    return {FieldAssignment::Kind::SpinValue, field, "", value};
}

// The three spin fields of the day time, seconds first, as the decoding sets them.
Assignments Day(std::int32_t s, std::int32_t m, std::int32_t h) {
    return {Spin("CSpinESDT", s), Spin("CSpinEMDT", m), Spin("CSpinEHDT", h)};
}
Assignments Night(std::int32_t s, std::int32_t m, std::int32_t h) {
    return {Spin("CSpinESNT", s), Spin("CSpinEMNT", m), Spin("CSpinEHNT", h)};
}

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

const Assignments kAddressFields = {
    Text("Egate1", "010"), Text("Egate2", "000"), Text("Egate3", "000"), Text("Egate4", "254"),
    Text("Emask1", "255"), Text("Emask2", "255"), Text("Emask3", "000"), Text("Emask4", "000"),
    Text("Eclk1", "010"),  Text("Eclk2", "000"),  Text("Eclk3", "000"),  Text("Eclk4", "007"),
};
const Assignments kServerFields = {Text("Esvr1", "216"), Text("Esvr2", "239"), Text("Esvr3", "035"),
                                   Text("Esvr4", "004")};
const Assignments kCorrection = {Item("CBSecErr", 94)};
const Assignments kPeriods = {Text("Esync", "00600"), Text("Edcf", "01200")};
const Assignments kZone = {Item("CBTzone", 15)};
// 7:34:05 and 23:29:59, seconds first.
const Assignments kTimes = {Spin("CSpinESDT", 5),  Spin("CSpinEMDT", 34), Spin("CSpinEHDT", 7),
                            Spin("CSpinESNT", 59), Spin("CSpinEMNT", 29), Spin("CSpinEHNT", 23)};
const Assignments kIntervals = {Item("CBTimeInt", 10), Item("CBDateInt", 3)};
const Assignments kAll =
    kAddressFields + kServerFields + kCorrection + kPeriods + kZone + kTimes + kIntervals;

// LAN: one frame, A0 and two bytes, then every record followed by FF.
Bytes LanReply(const std::vector<Record>& records) {
    Bytes bytes = Hex("A0 30 30");
    for (const auto& [letter, value] : records) bytes = bytes + Ascii(letter + value) + Hex("FF");
    return bytes;
}

// Serial: one frame per record, with line noise between frames that the extraction drops.
Bytes SerialReply(const std::vector<Record>& records) {
    Bytes bytes;
    for (const auto& [letter, value] : records) {
        bytes = bytes + Hex("0D 0A A0 30 30") + Ascii(letter + value) + Hex("FF");
    }
    return bytes;
}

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
    s.SentTotal = 0x39393939;
    s.WriteAllLeft = 0x39393939;
    SetPassword(s.CurPassword, "99999999");
}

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
    std::uint32_t replyLen;
    friend void PrintTo(const ReplyRow& row, std::ostream* os) { *os << row.name; }
};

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
    ASSERT_EQ(s.ReplyLen, row.replyLen);
    const ReadAllDecoding d = DecodeReadAllReply(s, row.link);
    EXPECT_EQ(d.assignments, kAll);
    EXPECT_FALSE(d.error.has_value());
}

INSTANTIATE_TEST_SUITE_P(ReadAllDecoding, WholeReply, testing::ValuesIn(kReplyRows),
                         test::RowName{});

TEST(ReadAllDecoding, ReplyMissingSLeavesTheServerFieldsAlone) {
    const ExchangeState s = ReceivedLan(LanReply(Without(kRecords, 'S')));
    EXPECT_EQ(DecodeReadAllReply(s, Link::Lan).assignments,
              kAddressFields + kCorrection + kPeriods + kZone + kTimes + kIntervals);
}

TEST(ReadAllDecoding, EmptyTTextStopsAfterTheAddresses) {
    const ExchangeState s = ReceivedLan(LanReply(With(kRecords, 'T', "")));
    const ReadAllDecoding d = DecodeReadAllReply(s, Link::Lan);
    EXPECT_EQ(d.assignments, kAddressFields + kServerFields);
    ASSERT_TRUE(d.error.has_value());
    EXPECT_EQ(d.error->Text(), "");
    EXPECT_STREQ(d.error->what(), "'' is not a valid integer value");
}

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
    test::Put(s.RecvBuf, 0, Bytes(kRecvBufSize, 0));
    test::Put(s.RecvBuf, 0, LanReply({{'X', "042"}}));
    ExtractLanReply(s);
    // With no link marked the whole copy is searched: 'Y' still stands behind index 121.
    const Assignments found = DecodeReadAllReply(s, Link::None).assignments;
    EXPECT_EQ(found, (Assignments{Item("CBTimeInt", 42), Item("CBDateInt", 3)}));
}

// Single fields at a given place of an otherwise zero ReplyCopy.
struct FieldRow {
    const char* name;
    Link link;
    std::size_t at;
    Bytes copy;  // as the extraction leaves it: NUL for each end byte
    Assignments assignments;
    std::optional<std::string> errorText;
    friend void PrintTo(const FieldRow& row, std::ostream* os) { *os << row.name; }
};

Bytes Field(const char* letterAndValue) {
    return Ascii(letterAndValue) + Hex("00");
}

const FieldRow kFieldRows[] = {
    {"T_Plus05_Index104", Link::Lan, 3, Field("T+05"), {Item("CBSecErr", 104)}, {}},
    {"T_Minus99_Index0", Link::Lan, 3, Field("T-99"), {Item("CBSecErr", 0)}, {}},
    {"T_Plus00_Index99", Link::Lan, 3, Field("T+00"), {Item("CBSecErr", 99)}, {}},
    {"Z_Minus12_Index0", Link::Lan, 3, Field("Z-12"), {Item("CBTzone", 0)}, {}},
    {"Z_Plus12_Index24", Link::Lan, 3, Field("Z+12"), {Item("CBTzone", 24)}, {}},
    {"N_03600_KeptAsText", Link::Lan, 3, Field("N03600"), {Text("Esync", "03600")}, {}},
    {"D_TextAsReceived", Link::Lan, 3, Field("D99999"), {Text("Edcf", "99999")}, {}},
    {"H_28800", Link::Lan, 3, Field("H28800"), Day(0, 0, 8), {}},
    {"H_86399", Link::Lan, 3, Field("H86399"), Day(59, 59, 23), {}},
    {"H_86400_WrapsToMidnight", Link::Lan, 3, Field("H86400"), Day(0, 0, 0), {}},
    {"H_NoDigitsIsMidnight", Link::Lan, 3, Field("Habc"), Day(0, 0, 0), {}},
    {"H_NegativeTruncatesTowardZero", Link::Lan, 3, Field("H-61"), Day(-1, -1, 0), {}},
    {"L_68400_NightFields", Link::Lan, 3, Field("L68400"), Night(0, 0, 19), {}},
    {"X_025_Index25", Link::Lan, 3, Field("X025"), {Item("CBTimeInt", 25)}, {}},
    {"Y_005_Index5", Link::Lan, 3, Field("Y005"), {Item("CBDateInt", 5)}, {}},
    {"OctetGroup19ThenNul",
     Link::Lan,
     3,
     Ascii("G19") + Hex("00") + Field("168000001"),
     {Text("Egate1", "19"), Text("Egate2", "168"), Text("Egate3", "000"), Text("Egate4", "001")},
     {}},
    {"OctetsKeptAsReceived",
     Link::Lan,
     3,
     Field("S001256abc 7 "),
     {Text("Esvr1", "001"), Text("Esvr2", "256"), Text("Esvr3", "abc"), Text("Esvr4", " 7 ")},
     {}},
    {"FirstOccurrenceWins",
     Link::Lan,
     3,
     Field("T+05") + Field("T-05"),
     {Item("CBSecErr", 104)},
     {}},
    {"LetterInsideAnotherValueTakenFirst",
     Link::Lan,
     3,
     Field("DN12"),
     {Text("Esync", "12"), Text("Edcf", "N12")},
     {}},
    {"X_StrictConversionFails", Link::Lan, 3, Field("X2 5"), {}, "2 5"},
    {"Serial_LetterAt139Found_ValueBeyondLimitRead",
     Link::Serial,
     139,
     Field("X025"),
     {Item("CBTimeInt", 25)},
     {}},
    {"Serial_LetterAt140NotFound", Link::Serial, 140, Field("X025"), {}, {}},
    {"Lan_LetterAt116Found", Link::Lan, 116, Field("X025"), {Item("CBTimeInt", 25)}, {}},
    {"Lan_LetterAt117NotFound", Link::Lan, 117, Field("X025"), {}, {}},
    {"Neither_LetterAt1000Found", Link::None, 1000, Field("X025"), {Item("CBTimeInt", 25)}, {}},
    // The end of ReplyCopy: groups and texts stop there, nothing behind it is read.
    {"End_OctetGroupsCut",
     Link::None,
     1016,
     Ascii("G1921680"),
     {Text("Egate1", "192"), Text("Egate2", "168"), Text("Egate3", "0"), Text("Egate4", "")},
     {}},
    {"End_AddressLetterInLastByte",
     Link::None,
     1023,
     Ascii("M"),
     {Text("Emask1", ""), Text("Emask2", ""), Text("Emask3", ""), Text("Emask4", "")},
     {}},
    {"End_TextWithoutNul", Link::None, 1019, Ascii("N3600"), {Text("Esync", "3600")}, {}},
    {"End_TextLetterInLastByte", Link::None, 1023, Ascii("D"), {Text("Edcf", "")}, {}},
    {"End_TimeOfDayWithoutNul", Link::None, 1018, Ascii("L28800"), Night(0, 0, 8), {}},
    {"End_ConvertedLetterInLastByte", Link::None, 1023, Ascii("Y"), {}, ""},
    {"NothingFound", Link::Lan, 0, Hex("A0 30 30 00 31 32 33"), {}, {}},
};

class ReadAllFields : public testing::TestWithParam<FieldRow> {};

TEST_P(ReadAllFields, Decoded) {
    const FieldRow& row = GetParam();
    ExchangeState s;
    test::Put(s.ReplyCopy, row.at, row.copy);
    MarkBehindReplyCopy(s);
    const ReadAllDecoding d = DecodeReadAllReply(s, row.link);
    EXPECT_EQ(d.assignments, row.assignments);
    ASSERT_EQ(d.error.has_value(), row.errorText.has_value());
    if (d.error) {
        EXPECT_EQ(d.error->Text(), *row.errorText);
    }
}

INSTANTIATE_TEST_SUITE_P(ReadAllDecoding, ReadAllFields, testing::ValuesIn(kFieldRows),
                         test::RowName{});

TEST(SearchLimit, ByLink) {
    EXPECT_EQ(SearchLimit(Link::Serial), 140u);
    EXPECT_EQ(SearchLimit(Link::Lan), 117u);
    EXPECT_EQ(SearchLimit(Link::None), 1024u);
}

}  // namespace
}  // namespace ntp
