// Command frames byte for byte: builders, encoders, completion per link, refusals.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "Bytes.h"
#include "protocol/Errors.h"
#include "protocol/Frames.h"

namespace ntp {
namespace {

using test::HexText;
using test::SentHex;

// The flag picks the kind byte. With true it depends on the command, for example BA for Gateway,
// BB for TimeZone and BD for Password; with false the same three give B0. ReadAll gives A0 either
// way.
constexpr bool kNonVolatile = true;
constexpr bool kVolatile = false;
// Eight characters fill the password field of the LAN trailer, so rows with this password show no
// 20 padding; a ninth character would be refused by EncodePassword.
constexpr const char* kPassword8 = "Pa$$w0rd";  // 50 61 24 24 77 30 72 64

// Takes a payload that is already encoded and looks up the kind byte itself, so a row states just
// the flag. The frame stays open afterwards: its end byte, and on LAN the trailer, come from the
// completion.
void Build(ExchangeState& s, Command command, bool nonVolatile, const std::string& payload) {
    BuildCommandFrame(s, KindByte(command, nonVolatile), command, payload);
}

// Completes the frame in SendBuf for the link and gives the bytes that would be sent.
std::string Complete(ExchangeState& s, Link link) {
    // Completion appends to the frame in place and returns the new length. Serial adds one FF; LAN
    // adds FF, 56, the eight password characters and a closing FF, except for a read-all, which
    // gets just the FF.
    const std::size_t n = link == Link::Serial ? CompleteSerialFrame(s) : CompleteLanFrame(s);
    // Strictly less, because the terminator itself takes index n. These are EXPECT checks since
    // the ASSERT macros of gtest need a function that returns void.
    EXPECT_LT(n, kSendBufSize) << "the frame and its terminator must fit SendBuf";
    EXPECT_EQ(s.SendBuf[n], 0) << "terminator after the frame";
    return SentHex(s, n);
}

// One expected frame: the state to start from, the call that builds it and the bytes after
// completion. The build is a function, so single commands and the write-all frame share one table
// and one test body.
struct FrameRow {
    const char* name;
    Link link;
    const char* curPassword;
    // Puts the state where a read-all leaves it. A true here on a row with another command stands
    // for an earlier read-all that was not answered.
    bool decodePending;
    std::function<void(ExchangeState&)> build;
    const char* sent;  // hex of the bytes the link sends
    // gtest finds this through argument-dependent lookup. Without it a failing row would be
    // printed as the raw bytes of the struct.
    friend void PrintTo(const FrameRow& row, std::ostream* os) { *os << row.name; }
};

// Reading Gateway_Lan as an example: BA is the kind byte, 30 30 the text "00", 47 the letter G,
// then twelve digits 192168000001 and the end byte FF. The trailer follows with the mark 56, eight
// blanks for the empty password and a second FF.
const FrameRow kFrameRows[] = {
    {"Gateway_Serial_NonVolatile", Link::Serial, "", false,
     [](ExchangeState& s) {
         Build(s, Command::Gateway, kNonVolatile, EncodeAddress("192", "168", "0", "1"));
     },
     "BA 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 FF"},
    {"Gateway_Lan_EmptyPasswordIsEightBlanks", Link::Lan, "", false,
     [](ExchangeState& s) {
         Build(s, Command::Gateway, kNonVolatile, EncodeAddress("192", "168", "0", "1"));
     },
     "BA 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 FF 56 20 20 20 20 20 20 20 20 FF"},
    {"Server_Lan_EightCharPasswordNoBlank", Link::Lan, kPassword8, false,
     [](ExchangeState& s) {
         // The octets 51 and 29 are padded on the left to "051" and "029", so each takes three
         // bytes and the payload is twelve digits long whatever the address.
         Build(s, Command::Server, kNonVolatile, EncodeAddress("51", "145", "123", "29"));
     },
     "BA 30 30 53 30 35 31 31 34 35 31 32 33 30 32 39 FF 56 50 61 24 24 77 30 72 64 FF"},
    {"Mask_Volatile_Serial", Link::Serial, "", false,
     [](ExchangeState& s) {
         // The same kind of payload as for a non-volatile mask; the flag changes just the first
         // byte, from BA to B0.
         Build(s, Command::Mask, kVolatile, EncodeAddress("255", "255", "255", "0"));
     },
     "B0 30 30 4D 32 35 35 32 35 35 32 35 35 30 30 30 FF"},
    {"Correction_Minus7_Volatile", Link::Serial, "", false,
     [](ExchangeState& s) { Build(s, Command::SecondCorrection, kVolatile, EncodeSigned("-7")); },
     "B0 30 30 54 2D 30 37 FF"},
    {"Correction_Zero", Link::Serial, "", false,
     [](ExchangeState& s) { Build(s, Command::SecondCorrection, kNonVolatile, EncodeSigned("0")); },
     "BB 30 30 54 2B 30 30 FF"},
    {"TimeZone_Zero", Link::Serial, "", false,
     [](ExchangeState& s) { Build(s, Command::TimeZone, kNonVolatile, EncodeSigned("0")); },
     "BB 30 30 5A 2B 30 30 FF"},
    {"TimeZone_Plus5", Link::Serial, "", false,
     [](ExchangeState& s) { Build(s, Command::TimeZone, kNonVolatile, EncodeSigned("+5")); },
     "BB 30 30 5A 2B 30 35 FF"},
    {"TimeZone_Minus12_Lan", Link::Lan, "abc", false,
     [](ExchangeState& s) { Build(s, Command::TimeZone, kNonVolatile, EncodeSigned("-12")); },
     "BB 30 30 5A 2D 31 32 FF 56 61 62 63 20 20 20 20 20 FF"},
    {"SyncPeriod_3600", Link::Serial, "", false,
     [](ExchangeState& s) {
         Build(s, Command::SyncPeriod, kNonVolatile, EncodeZeroPadded("3600", 5));
     },
     "BB 30 30 4E 30 33 36 30 30 FF"},
    {"DcfTimeout_43200", Link::Serial, "", false,
     [](ExchangeState& s) {
         Build(s, Command::DcfTimeout, kNonVolatile, EncodeZeroPadded("43200", 5));
     },
     "BB 30 30 44 34 33 32 30 30 FF"},
    {"DayTime_8h", Link::Serial, "", false,
     [](ExchangeState& s) { Build(s, Command::DayTime, kNonVolatile, EncodeTimeOfDay(8, 0, 0)); },
     "BB 30 30 48 32 38 38 30 30 FF"},
    {"NightTime_Midnight", Link::Serial, "", false,
     [](ExchangeState& s) { Build(s, Command::NightTime, kNonVolatile, EncodeTimeOfDay(0, 0, 0)); },
     "BB 30 30 4C 30 30 30 30 30 FF"},
    {"NightTime_235959", Link::Serial, "", false,
     [](ExchangeState& s) {
         // 23 * 3600 + 59 * 60 + 59 = 86399, the last second of a day, which fills all five digits
         // without padding.
         Build(s, Command::NightTime, kNonVolatile, EncodeTimeOfDay(23, 59, 59));
     },
     "BB 30 30 4C 38 36 33 39 39 FF"},
    {"TimeInterval_25", Link::Serial, "", false,
     [](ExchangeState& s) {
         Build(s, Command::TimeInterval, kNonVolatile, EncodeZeroPadded("25", 3));
     },
     "BB 30 30 58 30 32 35 FF"},
    {"DateInterval_5_Volatile", Link::Serial, "", false,
     [](ExchangeState& s) { Build(s, Command::DateInterval, kVolatile, EncodeZeroPadded("5", 3)); },
     "B0 30 30 59 30 30 35 FF"},
    {"ReadAll_Serial", Link::Serial, kPassword8, true,
     [](ExchangeState& s) { Build(s, Command::ReadAll, kVolatile, ""); }, "A0 30 30 41 FF"},
    {"ReadAll_Lan_NoTrailerEvenWithPassword", Link::Lan, kPassword8, true,
     [](ExchangeState& s) { Build(s, Command::ReadAll, kNonVolatile, ""); }, "A0 30 30 41 FF"},
    {"SetDefaults_Serial", Link::Serial, "", false,
     [](ExchangeState& s) { Build(s, Command::SetDefaults, kNonVolatile, ""); }, "BA 30 30 52 FF"},
    {"SetDefaults_Lan_EmptyPassword", Link::Lan, "", false,
     [](ExchangeState& s) { Build(s, Command::SetDefaults, kNonVolatile, ""); },
     "BA 30 30 52 FF 56 20 20 20 20 20 20 20 20 FF"},
    {"SetDefaults_Lan_EightCharPassword", Link::Lan, kPassword8, false,
     [](ExchangeState& s) { Build(s, Command::SetDefaults, kNonVolatile, ""); },
     "BA 30 30 52 FF 56 50 61 24 24 77 30 72 64 FF"},
    {"Password_Serial_ThreeCharsFiveBlanks", Link::Serial, "", false,
     [](ExchangeState& s) { Build(s, Command::Password, kNonVolatile, EncodePassword("abc")); },
     "BD 30 30 50 61 62 63 20 20 20 20 20 FF"},
    {"Password_Lan_Volatile_NewEightChars_OldInTrailer", Link::Lan, "old", false,
     [](ExchangeState& s) { Build(s, Command::Password, kVolatile, EncodePassword("NewPass1")); },
     "B0 30 30 50 4E 65 77 50 61 73 73 31 FF 56 6F 6C 64 20 20 20 20 20 FF"},
    // A read-all that got no reply left DecodePending set; the next command ends it and carries
    // its trailer.
    {"Save_Lan_AfterAnUnansweredReadAll_WithTrailer", Link::Lan, kPassword8, true,
     [](ExchangeState& s) {
         // The password and the pending flag are the same as in the ReadAll_Lan row, yet this
         // frame must carry the trailer. A pending flag left by an earlier command must not decide
         // the form of this one.
         Build(s, Command::TimeInterval, kNonVolatile, EncodeZeroPadded("25", 3));
     },
     "BB 30 30 58 30 32 35 FF 56 50 61 24 24 77 30 72 64 FF"},
    {"WriteAll_Lan_AfterAnUnansweredReadAll_WithTrailer", Link::Lan, "", true,
     [](ExchangeState& s) { BuildWriteAllFrame(s, WriteAllKindByte(false), DefaultPayloads()); },
     "B0 30 30"
     " 47 31 39 32 31 36 38 30 30 30 30 30 31 FF"
     " 4D 32 35 35 32 35 35 32 35 35 30 30 30 FF"
     " 43 31 39 32 31 36 38 30 30 30 30 36 30 FF"
     " 53 30 35 31 31 34 35 31 32 33 30 32 39 FF"
     " 54 2B 30 30 FF 4E 30 33 36 30 30 FF 44 34 33 32 30 30 FF 5A 2B 30 30 FF"
     " 48 32 38 38 30 30 FF 4C 36 38 34 30 30 FF 58 30 32 35 FF 59 30 30 35 FF"
     " 56 20 20 20 20 20 20 20 20 FF"},
    {"WriteAll_Lan_InitialValues_NonVolatile", Link::Lan, kPassword8, false,
     [](ExchangeState& s) { BuildWriteAllFrame(s, WriteAllKindByte(true), DefaultPayloads()); },
     "BC 30 30"
     " 47 31 39 32 31 36 38 30 30 30 30 30 31 FF"
     " 4D 32 35 35 32 35 35 32 35 35 30 30 30 FF"
     " 43 31 39 32 31 36 38 30 30 30 30 36 30 FF"
     " 53 30 35 31 31 34 35 31 32 33 30 32 39 FF"
     " 54 2B 30 30 FF 4E 30 33 36 30 30 FF 44 34 33 32 30 30 FF 5A 2B 30 30 FF"
     " 48 32 38 38 30 30 FF 4C 36 38 34 30 30 FF 58 30 32 35 FF 59 30 30 35 FF"
     " 56 50 61 24 24 77 30 72 64 FF"},
    {"WriteAll_Lan_InitialValues_Volatile_EmptyPassword", Link::Lan, "", false,
     [](ExchangeState& s) { BuildWriteAllFrame(s, WriteAllKindByte(false), DefaultPayloads()); },
     "B0 30 30"
     " 47 31 39 32 31 36 38 30 30 30 30 30 31 FF"
     " 4D 32 35 35 32 35 35 32 35 35 30 30 30 FF"
     " 43 31 39 32 31 36 38 30 30 30 30 36 30 FF"
     " 53 30 35 31 31 34 35 31 32 33 30 32 39 FF"
     " 54 2B 30 30 FF 4E 30 33 36 30 30 FF 44 34 33 32 30 30 FF 5A 2B 30 30 FF"
     " 48 32 38 38 30 30 FF 4C 36 38 34 30 30 FF 58 30 32 35 FF 59 30 30 35 FF"
     " 56 20 20 20 20 20 20 20 20 FF"},
};

class FrameBytes : public testing::TestWithParam<FrameRow> {};

// The order matters: the password and the pending flag are set before the build, so that the
// builder meets a leftover flag as it would in use, and completion comes last because it appends
// to what was built.
TEST_P(FrameBytes, SentAsInTheTable) {
    const FrameRow& row = GetParam();
    ExchangeState s;
    SetPassword(s.CurPassword, row.curPassword);
    s.DecodePending = row.decodePending;
    row.build(s);
    EXPECT_EQ(Complete(s, row.link), HexText(row.sent));
}

// The last argument gives each row its test name. gtest accepts letters, digits and underscores
// there and needs the names to be unique, so a new row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Frames, FrameBytes, testing::ValuesIn(kFrameRows), test::RowName{});

// The 106 bytes are 3 for the kind byte and "00", 4 * 13 for the address records, 40 for the other
// eight records and 11 separators between the twelve. The last record has no separator yet;
// completion supplies its FF.
TEST(WriteAllFrame, Holds106BytesBeforeTheEndByteAnd117WithTheTrailer) {
    ExchangeState s;
    SetPassword(s.CurPassword, kPassword8);
    BuildWriteAllFrame(s, WriteAllKindByte(true), DefaultPayloads());
    // Has to be read before the completion, which lengthens the frame in the same buffer.
    EXPECT_EQ(FrameLength(s), 106u);
    // 106 + 1 end byte + 1 mark + 8 password characters + 1 end byte = 117.
    EXPECT_EQ(CompleteLanFrame(s), 117u);
    // The built frame takes indexes 0 to 105, so the end byte lands at 106 and the mark at 107.
    // The password fills 108 to 115 and the closing end byte stands at 116.
    EXPECT_EQ(s.SendBuf[106], kEndByte);
    EXPECT_EQ(s.SendBuf[107], kTrailerMark);
    EXPECT_EQ(s.SendBuf[116], kEndByte);
}

// Every command of the protocol: kind byte per state of the box, and the frame lengths per link
// with the payload at its full length and an 8-character password in the LAN trailer.
struct CommandRow {
    const char* name;
    Command command;
    std::uint8_t kindChecked;
    std::uint8_t kindClear;
    // Four bytes before the payload and one end byte after it: an address gives 4 + 12 + 1 = 17, a
    // signed value 4 + 3 + 1 = 8.
    std::size_t serialLength;
    // Ten more than on serial, for the mark, eight password characters and the second end byte.
    // ReadAll is the exception with 5 on both links, as it carries no trailer.
    std::size_t lanLength;
    // Called inside the test body, so an encoder that throws fails its own row instead of breaking
    // the set-up of the static table.
    std::function<std::string()> payload;
    friend void PrintTo(const CommandRow& row, std::ostream* os) { *os << row.name; }
};

// The payloads include short and empty inputs on purpose. Four empty octets still encode to twelve
// zeros and an empty DcfTimeout to five, so the lengths hold whatever was typed.
const CommandRow kCommandRows[] = {
    {"G", Command::Gateway, 0xBA, 0xB0, 17, 27,
     [] { return EncodeAddress("255", "255", "255", "255"); }},
    {"M", Command::Mask, 0xBA, 0xB0, 17, 27, [] { return EncodeAddress("1", "2", "3", "4"); }},
    {"C", Command::Clock, 0xBA, 0xB0, 17, 27, [] { return EncodeAddress("", "", "", ""); }},
    {"S", Command::Server, 0xBA, 0xB0, 17, 27, [] { return EncodeAddress("9", "99", "9", "9"); }},
    {"T", Command::SecondCorrection, 0xBB, 0xB0, 8, 18, [] { return EncodeSigned("-99"); }},
    {"N", Command::SyncPeriod, 0xBB, 0xB0, 10, 20, [] { return EncodeZeroPadded("60", 5); }},
    {"D", Command::DcfTimeout, 0xBB, 0xB0, 10, 20, [] { return EncodeZeroPadded("", 5); }},
    {"Z", Command::TimeZone, 0xBB, 0xB0, 8, 18, [] { return EncodeSigned("+12"); }},
    {"H", Command::DayTime, 0xBB, 0xB0, 10, 20, [] { return EncodeTimeOfDay(0, 1, 5); }},
    {"L", Command::NightTime, 0xBB, 0xB0, 10, 20, [] { return EncodeTimeOfDay(19, 0, 0); }},
    {"X", Command::TimeInterval, 0xBB, 0xB0, 8, 18, [] { return EncodeZeroPadded("99", 3); }},
    {"Y", Command::DateInterval, 0xBB, 0xB0, 8, 18, [] { return EncodeZeroPadded("0", 3); }},
    {"P", Command::Password, 0xBD, 0xB0, 13, 23, [] { return EncodePassword("12345678"); }},
    {"A", Command::ReadAll, 0xA0, 0xA0, 5, 5, [] { return std::string(); }},
    {"R", Command::SetDefaults, 0xBA, 0xB0, 5, 15, [] { return std::string(); }},
};

class CommandTable : public testing::TestWithParam<CommandRow> {};

TEST_P(CommandTable, KindBytesAndFrameLengthsOnBothLinks) {
    const CommandRow& row = GetParam();
    EXPECT_EQ(KindByte(row.command, true), row.kindChecked);
    EXPECT_EQ(KindByte(row.command, false), row.kindClear);
    for (const bool checked : {true, false}) {
        for (const Link link : {Link::Serial, Link::Lan}) {
            SCOPED_TRACE(std::string(checked ? "checked " : "clear ") +
                         (link == Link::Serial ? "serial" : "LAN"));
            // A fresh state for each of the four combinations, so that no bytes, password or flag
            // of the previous frame can reach the next one.
            ExchangeState s;
            SetPassword(s.CurPassword, kPassword8);
            // The test calls the builder directly, so it must set the flag itself. It is written
            // before the build, and for the other commands it is false.
            s.DecodePending = row.command == Command::ReadAll;  // as the read-all sets it
            Build(s, row.command, checked, row.payload());
            const std::size_t n =
                link == Link::Serial ? CompleteSerialFrame(s) : CompleteLanFrame(s);
            EXPECT_EQ(n, link == Link::Serial ? row.serialLength : row.lanLength);
            EXPECT_LT(n, kSendBufSize);
            EXPECT_EQ(s.SendBuf[n], 0);
            EXPECT_EQ(s.SendBuf[0], checked ? row.kindChecked : row.kindClear);
            // The enumerator's value is the command letter itself, for example 47 for Gateway. It
            // stands at index 3, after the kind byte and the two 30 bytes.
            EXPECT_EQ(s.SendBuf[3], static_cast<std::uint8_t>(row.command));
            // SendBuf is zero-terminated, so a zero inside the frame would look like its end and
            // cut it short.
            for (std::size_t i = 0; i < n; ++i) EXPECT_NE(s.SendBuf[i], 0) << "zero byte at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, CommandTable, testing::ValuesIn(kCommandRows), test::RowName{});

// Write-all has a kind byte function of its own, as it is not a row of the command table. Its
// non-volatile byte BC differs from the BA, BB and BD of the single commands.
TEST(WriteAllKind, CheckedBoxGivesBCClearGivesB0) {
    EXPECT_EQ(WriteAllKindByte(true), 0xBC);
    EXPECT_EQ(WriteAllKindByte(false), 0xB0);
}

struct EncodeRow {
    const char* name;
    std::function<std::string()> encode;
    const char* payload;
    friend void PrintTo(const EncodeRow& row, std::ostream* os) { *os << row.name; }
};

// Padding goes by length, not by content: the octets "a", "1b" and " " become "00a", "01b" and "00
// ". Signed values keep the sign in front of the zeros, so "-7" gives "-07". Times are seconds
// since midnight: 0:01:05 is 60 + 5 = 65, sent as "00065". Passwords are the one kind padded on
// the right, with blanks.
const EncodeRow kEncodeRows[] = {
    {"Address_Gateway", [] { return EncodeAddress("192", "168", "0", "1"); }, "192168000001"},
    {"Address_NtpServer", [] { return EncodeAddress("51", "145", "123", "29"); }, "051145123029"},
    {"Address_NotRangeChecked", [] { return EncodeAddress("256", "999", "0", "1"); },
     "256999000001"},
    {"Address_EmptyOctetsAreZeros", [] { return EncodeAddress("", "", "", "7"); }, "000000000007"},
    {"Address_CharactersCopiedUnchanged", [] { return EncodeAddress("a", "1b", " ", "0"); },
     "00a01b00 000"},
    {"Signed_Zero", [] { return EncodeSigned("0"); }, "+00"},
    {"Signed_Plus5", [] { return EncodeSigned("+5"); }, "+05"},
    {"Signed_Minus12", [] { return EncodeSigned("-12"); }, "-12"},
    {"Signed_Plus99", [] { return EncodeSigned("+99"); }, "+99"},
    {"Signed_Minus7", [] { return EncodeSigned("-7"); }, "-07"},
    {"Signed_LonePlus", [] { return EncodeSigned("+"); }, "+00"},
    {"Signed_LoneMinus", [] { return EncodeSigned("-"); }, "-00"},
    {"ZeroPadded_3600", [] { return EncodeZeroPadded("3600", 5); }, "03600"},
    {"ZeroPadded_43200", [] { return EncodeZeroPadded("43200", 5); }, "43200"},
    {"ZeroPadded_25", [] { return EncodeZeroPadded("25", 3); }, "025"},
    {"ZeroPadded_5", [] { return EncodeZeroPadded("5", 3); }, "005"},
    {"ZeroPadded_EmptyIsAllZeros", [] { return EncodeZeroPadded("", 5); }, "00000"},
    {"TimeOfDay_8h", [] { return EncodeTimeOfDay(8, 0, 0); }, "28800"},
    {"TimeOfDay_19h", [] { return EncodeTimeOfDay(19, 0, 0); }, "68400"},
    {"TimeOfDay_0h01m05s", [] { return EncodeTimeOfDay(0, 1, 5); }, "00065"},
    {"TimeOfDay_Midnight", [] { return EncodeTimeOfDay(0, 0, 0); }, "00000"},
    {"TimeOfDay_235959", [] { return EncodeTimeOfDay(23, 59, 59); }, "86399"},
    {"Password_Empty", [] { return EncodePassword(""); }, "        "},
    {"Password_ThreeChars", [] { return EncodePassword("abc"); }, "abc     "},
    {"Password_EightCharsNoBlank", [] { return EncodePassword("12345678"); }, "12345678"},
};

class Encoders : public testing::TestWithParam<EncodeRow> {};

TEST_P(Encoders, GivePayload) {
    EXPECT_EQ(GetParam().encode(), GetParam().payload);
}

INSTANTIATE_TEST_SUITE_P(Frames, Encoders, testing::ValuesIn(kEncodeRows), test::RowName{});

// Texts that no frame can carry are refused before anything is built.
struct RefusalRow {
    const char* name;
    // Returns nothing, because a row is about the exception and the encoded text is dropped.
    std::function<void()> encode;
    friend void PrintTo(const RefusalRow& row, std::ostream* os) { *os << row.name; }
};

// Inside a payload this byte would end the record early. It is a std::string so that the rows can
// join it to literals with +.
const std::string kCp1251Ya = "\xFF";  // 'я' in Windows-1251, the end byte on the wire

// Each encoder is tried just past its limits. 27:46:40 is 97200 + 2760 + 40 = 100000 seconds, the
// first total that needs six digits, while 0:00:-1 gives a negative total. A signed text needs its
// sign unless it is "0", so "5" and "12" are refused.
const RefusalRow kRefusalRows[] = {
    {"Signed_LongerThan3", [] { EncodeSigned("+100"); }},
    {"Signed_Empty", [] { EncodeSigned(""); }},
    {"Signed_NoSign", [] { EncodeSigned("5"); }},
    {"Signed_TwoDigitsNoSign", [] { EncodeSigned("12"); }},
    {"Signed_LetterAfterSign", [] { EncodeSigned("+a"); }},
    {"Signed_Cp1251Ya", [] { EncodeSigned("+" + kCp1251Ya); }},
    {"ZeroPadded_ComboLongerThan3", [] { EncodeZeroPadded("1000", 3); }},
    {"ZeroPadded_LongerThan5", [] { EncodeZeroPadded("123456", 5); }},
    {"ZeroPadded_Cp1251Ya", [] { EncodeZeroPadded("3" + kCp1251Ya, 5); }},
    {"ZeroPadded_ZeroByte",
     [] {
         // The length 3 is passed because the constructor would otherwise stop at the zero byte
         // and see just "1". The literal is split since \0 followed by 2 would be read as one
         // octal escape.
         EncodeZeroPadded(std::string("1\0"
                                      "2",
                                      3),
                          5);
     }},
    {"Address_OctetLongerThan3", [] { EncodeAddress("1921", "168", "0", "1"); }},
    {"Address_Cp1251Ya", [] { EncodeAddress("192", "1" + kCp1251Ya, "0", "1"); }},
    {"Password_LongerThan8", [] { EncodePassword("123456789"); }},
    {"Password_Cp1251Ya", [] { EncodePassword("ab" + kCp1251Ya); }},
    {"TimeOfDay_Negative", [] { EncodeTimeOfDay(0, 0, -1); }},
    {"TimeOfDay_SixDigits", [] { EncodeTimeOfDay(27, 46, 40); }},
};

class EncoderRefusals : public testing::TestWithParam<RefusalRow> {};

TEST_P(EncoderRefusals, ThrowFrameError) {
    EXPECT_THROW(GetParam().encode(), FrameError);
}

INSTANTIATE_TEST_SUITE_P(Frames, EncoderRefusals, testing::ValuesIn(kRefusalRows), test::RowName{});

TEST(BuildCommandFrame, RefusesAnEndByteInThePayloadAndLeavesSendBufAsItWas) {
    ExchangeState s;
    // A valid frame goes in first, so that the comparison can tell an untouched buffer from one
    // that was cleared or half written.
    Build(s, Command::SyncPeriod, kNonVolatile, EncodeZeroPadded("3600", 5));
    const auto before = s.SendBuf;
    // The payload has the usual five characters, so the FF in the middle is the sole reason to
    // refuse it. It is handed over without an encoder, which shows that the builder checks for
    // itself.
    EXPECT_THROW(Build(s, Command::SyncPeriod, kNonVolatile, "03" + kCp1251Ya + "00"), FrameError);
    EXPECT_EQ(s.SendBuf, before);
}

TEST(FrameCompletion, RefusesASendBufWithoutRoomAndWritesNothingOutsideIt) {
    for (const Link link : {Link::Serial, Link::Lan}) {
        SCOPED_TRACE(link == Link::Serial ? "serial" : "LAN");
        ExchangeState s;
        // Completion has to find the end of the frame before it can append. With no zero byte in
        // the buffer it must throw rather than search on behind it.
        s.SendBuf.fill('A');  // no terminator anywhere
        // A known pattern, so that a write straying into RecvBuf shows in the comparison below.
        s.RecvBuf.fill(0x11);
        const auto recv = s.RecvBuf;
        EXPECT_THROW(link == Link::Serial ? CompleteSerialFrame(s) : CompleteLanFrame(s),
                     FrameError);
        EXPECT_EQ(s.RecvBuf, recv);
    }
}

TEST(FrameCompletion, LongestAcceptedPayloadStillFitsWithTrailer) {
    ExchangeState s;
    SetPassword(s.CurPassword, kPassword8);
    // 4 is the kind byte, "00" and the letter. 12 is the end byte, the mark, eight password
    // characters, the closing end byte and the terminator. The completed frame then ends at
    // kSendBufSize - 1, the last index, which holds the terminator.
    const std::string payload(kSendBufSize - 4 - 12, '1');
    Build(s, Command::SyncPeriod, kNonVolatile, payload);
    EXPECT_EQ(CompleteLanFrame(s), kSendBufSize - 1);
    EXPECT_EQ(s.SendBuf[kSendBufSize - 1], 0);
    // One character more is refused by the build, not by the completion, so the builder keeps room
    // for the trailer before the link is known.
    EXPECT_THROW(Build(s, Command::SyncPeriod, kNonVolatile, payload + "1"), FrameError);
}

}  // namespace
}  // namespace ntp

namespace {

// Refusal messages are UTF-8: a byte of the single-byte text that is not printable ASCII is
// quoted as '?', so a message never carries half a character.
TEST(FrameRefusalMessage, QuotesOnlyPrintableAscii) {
    try {
        // The literal is split because a hex escape takes in every hex digit that follows, and 345
        // would become part of it.
        ntp::EncodeZeroPadded(
            "12\xFF"
            "345",
            5);
        ADD_FAILURE() << "no error";
    } catch (const ntp::FrameError& e) {
        // The text is six bytes long and also holds an FF. The message reports the length, with
        // the FF quoted as '?' between the digits.
        EXPECT_STREQ(e.what(), "значение «12?345» длиннее 5 символов");
    }
}

}  // namespace
