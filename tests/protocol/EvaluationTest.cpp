// The evaluation of a finished exchange: one decision table for both links.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "Bytes.h"
#include "protocol/Evaluation.h"

namespace ntp {
namespace {

// The mode flags by name, in this order when written out.
struct FlagName {
    // Must match the word used in the rows' flag strings exactly, case included, because SetFlags
    // compares it with ==.
    const char* name;
    // Pointer to member, so one table serves both writing flags in SetFlags and reading them in
    // FlagNames. It can only point at flags of type std::uint8_t.
    std::uint8_t ExchangeState::*member;
};
// A flag missing from this table can be neither set by a row nor noticed when it changes, so a new
// flag of ExchangeState needs an entry here. The order fixes the output of FlagNames.
constexpr FlagName kFlags[] = {
    {"Defaults", &ExchangeState::DefaultsActive}, {"ReadAll", &ExchangeState::ReadAllActive},
    {"WriteAll", &ExchangeState::WriteAllActive}, {"Sent", &ExchangeState::SentFlag},
    {"Reply", &ExchangeState::ReplyFlag},         {"Decode", &ExchangeState::DecodePending},
};

// Splits the string at whitespace and looks each word up in kFlags. It only sets flags and clears
// none, so it expects a fresh state. The order of the words and repeated words make no difference.
void SetFlags(ExchangeState& s, const std::string& names) {
    std::istringstream words(names);
    std::string word;
    while (words >> word) {
        bool known = false;
        for (const FlagName& f : kFlags) {
            if (word == f.name) {
                // The dot binds tighter than .*, so this reads as s.*(f.member).
                s.*f.member = 1;
                known = true;
            }
        }
        // Catches a misspelt flag, which would otherwise leave the row testing a different state.
        // ADD_FAILURE does not stop the test, so the remaining words are still applied.
        if (!known) ADD_FAILURE() << "unknown flag " << word;
    }
}

// The reverse of SetFlags: lists the set flags in table order, separated by single blanks, and
// gives an empty string when none is set.
std::string FlagNames(const ExchangeState& s) {
    std::string names;
    for (const FlagName& f : kFlags) {
        // The separator depends on what names holds before the append: the first flag gives
        // "Sent", the next adds " Reply". The std::string conversion is needed because two char
        // pointers cannot be added.
        if (s.*f.member) names += (names.empty() ? "" : " ") + std::string(f.name);
    }
    return names;
}

// Sends a row's flag list through a state and back, so that rows may name flags in any order.
// "WriteAll Defaults Sent" becomes "Defaults WriteAll Sent", which is what FlagNames returns for
// the evaluated state.
std::string Normalised(const std::string& names) {
    ExchangeState s;
    SetFlags(s, names);
    return FlagNames(s);
}

// The two passwords must differ, otherwise the test could not tell whether CurPassword was
// replaced.
constexpr const char* kOldPassword = "old";
constexpr const char* kNewPassword = "new12345";

// State of the exchange before the evaluation. The defaults let a row name only what matters to
// it. Rows use designated initialisers, which C++ requires in declaration order, so moving a
// member breaks the rows that name it.
struct Before {
    const char* flags = "";
    // Bytes counted as sent so far. A completed serial write-all step adds its own count, 100 + 8
    // = 108, while a serial single save leaves the total alone: it stays 99 although 17 bytes are
    // reported.
    std::uint32_t sentTotal = 0;
    // Countdown of a serial write-all. Going from 2 to 1 leaves the panel unchanged; going from 1
    // to 0 brings the final judgement and clears the WriteAll flag.
    std::uint32_t writeAllLeft = 0;
    // Set directly, not derived from recv, so the two may disagree on purpose: the short single
    // save has length 17 although its recv holds 27 bytes.
    std::uint32_t replyLen = 0;
    const char* recv = "";  // hex of the first bytes of RecvBuf; the rest is zero
};

// Expected state afterwards. A member left out of a row is still checked, against its default: a
// row that starts with a sentTotal of 27 has to repeat 27 here if the evaluation must keep it.
struct After {
    std::optional<std::string> panel = std::nullopt;  // none: panel 1 keeps its text
    // No value means that no message may appear, and the test checks this too. The serial rows
    // expect none.
    std::optional<std::string> message = std::nullopt;
    // An empty string demands that every flag in kFlags is clear; it does not mean "not checked".
    const char* flags = "";
    std::uint32_t sentTotal = 0;
    std::uint32_t writeAllLeft = 0;
    bool passwordConfirmed = false;  // and CurPassword replaced by NewPassword
};

// One line of the decision table. The members are initialised by position in kRows, so their order
// is part of the table's format.
struct EvaluationRow {
    const char* name;
    Link link;
    Before before;
    // Decides the outcome on the serial link only. LAN rows pass kNotDone and can still expect
    // success, as Lan_ReadAll_107 does, because there the reply alone is judged.
    SerialWriteResult write;
    After after;
    // gtest finds this through argument-dependent lookup and prints the row's name in failure
    // output instead of a dump of its bytes.
    friend void PrintTo(const EvaluationRow& row, std::ostream* os) { *os << row.name; }
};

// A write that has not completed. The flag is what counts, not the number: a row with {false, 17}
// and a 17-byte reply is still expected to report a failed transfer.
constexpr SerialWriteResult kNotDone{false, 0};
// A completed write of w bytes. For a serial single save, w is compared with ReplyLen; for a
// write-all it is first added to SentTotal and the sum is compared.
constexpr SerialWriteResult Written(std::uint32_t w) {
    return {true, w};
}

// LAN replies as the clock sends them: 0xA0, the echoed command, the 10-byte trailer.
constexpr const char* kGatewayAccepted =
    "A0 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 FF 56 20 20 20 20 20 20 20 20 FF";
// Differs from the accepted reply only at index 17, where 0x45 stands instead of 0x56. The LAN
// rows expect the password test at index ReplyLen - 10, the first trailer byte: 27 - 10 = 17 here,
// and index 1 for a reply of 11 bytes.
constexpr const char* kGatewayRefused =
    "A0 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 FF 45 20 20 20 20 20 20 20 20 FF";
// 13 bytes of echoed command and 10 of trailer make the 23 used as sentTotal and replyLen. The
// status byte is therefore at index 23 - 10 = 13.
constexpr const char* kPasswordChanged =
    "A0 30 30 50 6E 65 77 31 32 33 34 35 FF 56 6F 6C 64 20 20 20 20 20 FF";
// 0x45 at index 13. The general password test comes before the password-change messages, so this
// reply gives the wrong-password text and not the "could not change" one.
constexpr const char* kPasswordWrongOld =
    "A0 30 30 50 6E 65 77 31 32 33 34 35 FF 45 6F 6C 64 20 20 20 20 20 FF";
// 0x4E at index 13 is neither the confirmation nor the wrong-password mark. The transfer itself
// still counts as successful on the panel, but the message reports that the password was not
// changed.
constexpr const char* kPasswordNotChanged =
    "A0 30 30 50 6E 65 77 31 32 33 34 35 FF 4E 6F 6C 64 20 20 20 20 20 FF";
// 5 + 10 = 15 bytes, with 0x45 at index 5. The row that uses it expects Defaults and WriteAll to
// be cleared while Sent and Reply stay set.
constexpr const char* kDefaultsRefused = "A0 30 30 52 FF 45 20 20 20 20 20 20 20 20 FF";
// The same 15 bytes with 0x56 at index 5, so the password test passes. The reply is still an
// error, because reading the defaults over LAN succeeds only with 69 bytes.
constexpr const char* kDefaultsEcho = "A0 30 30 52 FF 56 20 20 20 20 20 20 20 20 FF";

// Expected for an incomplete serial write, unless a write-all has already counted bytes: with 85
// sent, the text gives the numbers instead. On LAN it stands for a missing reply.
const char* const kTransferFailed = "Ошибка передачи данных";
// LAN only, for replies of at most 10 bytes; 11 bytes already reach the password test. ReadAll is
// judged earlier, so a 5-byte reply to it reports its length instead.
const char* const kNoData = "Ошибка приёма: нет данных";
const char* const kWrongPassword = "Ошибка записи: пароль не верен!";

// clang-format off
const EvaluationRow kRows[] = {
    // Serial link: write not completed.
    {"Serial_WriteNotDone_WriteAll_NothingCounted", Link::Serial,
     {.flags = "WriteAll Sent Reply", .sentTotal = 0, .writeAllLeft = 12}, kNotDone,
     {.panel = kTransferFailed, .flags = "Reply", .sentTotal = 0, .writeAllLeft = 12}},
    {"Serial_WriteNotDone_WriteAll_Counted", Link::Serial,
     {.flags = "WriteAll Defaults Sent", .sentTotal = 85, .writeAllLeft = 1, .replyLen = 40},
     kNotDone,
     {.panel = "Ошибка передачи: передано 85 байт, принято 40 байт", .flags = "",
      .sentTotal = 85, .writeAllLeft = 1}},
    {"Serial_WriteNotDone_Otherwise", Link::Serial,
     {.flags = "Defaults ReadAll Sent Reply Decode", .replyLen = 5}, kNotDone,
     {.panel = kTransferFailed, .flags = "Reply Decode"}},
    {"Serial_WriteStillInProgress_IsNotJudgedAsSave", Link::Serial,
     {.flags = "Sent Reply", .replyLen = 17}, SerialWriteResult{false, 17},
     {.panel = kTransferFailed, .flags = "Reply"}},
    // Serial link: write completed.
    {"Serial_Defaults_68", Link::Serial, {.flags = "Defaults Sent Reply", .replyLen = 68},
     Written(5), {.panel = "Успешная передача: получено 68 байт", .flags = "Sent Reply"}},
    {"Serial_Defaults_Other", Link::Serial, {.flags = "Defaults Sent Reply", .replyLen = 5},
     Written(5), {.panel = "Ошибка приёма: получено 5 байт", .flags = "Sent Reply"}},
    {"Serial_DefaultsTestedBeforeReadAll", Link::Serial,
     {.flags = "Defaults ReadAll Sent Reply Decode", .replyLen = 140}, Written(5),
     {.panel = "Ошибка приёма: получено 140 байт", .flags = "ReadAll Sent Reply Decode"}},
    {"Serial_ReadAll_140", Link::Serial, {.flags = "ReadAll Sent Reply Decode", .replyLen = 140},
     Written(5), {.panel = "Успешная передача: получено 140 байт", .flags = "Sent Reply Decode"}},
    {"Serial_ReadAll_Other", Link::Serial,
     {.flags = "ReadAll Sent Reply Decode", .replyLen = 107}, Written(5),
     {.panel = "Ошибка приёма: получено 107 байт", .flags = "Sent Reply Decode"}},
    {"Serial_ReadAllTestedBeforeWriteAll", Link::Serial,
     {.flags = "ReadAll WriteAll Sent", .sentTotal = 50, .writeAllLeft = 3, .replyLen = 140},
     Written(5),
     {.panel = "Успешная передача: получено 140 байт", .flags = "WriteAll Sent",
      .sentTotal = 50, .writeAllLeft = 3}},
    {"Serial_WriteAll_CountdownNotYetZero_PanelUnchanged", Link::Serial,
     {.flags = "WriteAll Sent Reply", .sentTotal = 100, .writeAllLeft = 2, .replyLen = 96},
     Written(8),
     {.panel = std::nullopt, .flags = "WriteAll Sent Reply", .sentTotal = 108,
      .writeAllLeft = 1}},
    {"Serial_WriteAll_CountdownReachesZero_Ok", Link::Serial,
     {.flags = "WriteAll Sent Reply", .sentTotal = 132, .writeAllLeft = 1, .replyLen = 140},
     Written(8),
     {.panel = "Успешная передача: передано 140 байт", .flags = "Sent Reply", .sentTotal = 140,
      .writeAllLeft = 0}},
    {"Serial_WriteAll_CountdownReachesZero_Mismatch", Link::Serial,
     {.flags = "WriteAll Sent Reply", .sentTotal = 132, .writeAllLeft = 1, .replyLen = 120},
     Written(8),
     {.panel = "Ошибка передачи: передано 140 байт, принято 120 байт", .flags = "Sent Reply",
      .sentTotal = 140, .writeAllLeft = 0}},
    {"Serial_SingleSave_Ok", Link::Serial, {.flags = "Sent Reply", .replyLen = 17}, Written(17),
     {.panel = "Успешная передача: передано 17 байт", .flags = "Sent Reply"}},
    {"Serial_SingleSave_Mismatch_WrittenFirst", Link::Serial,
     {.flags = "Sent Reply", .sentTotal = 99, .replyLen = 0}, Written(17),
     {.panel = "Ошибка передачи: передано 17 байт, принято 0 байт", .flags = "Sent Reply",
      .sentTotal = 99}},
    {"Serial_SingleSave_ReplyFlagNotLookedAt", Link::Serial, {.flags = "Sent", .replyLen = 10},
     Written(10), {.panel = "Успешная передача: передано 10 байт", .flags = "Sent"}},
    {"Serial_PasswordChange_JudgedAsSingleSave", Link::Serial,
     {.flags = "Sent Reply", .replyLen = 13,
      .recv = "A0 30 30 50 6E 65 77 31 32 33 34 35 FF 56"},
     Written(13), {.panel = "Успешная передача: передано 13 байт", .flags = "Sent Reply"}},

    // LAN link.
    {"Lan_NoReply", Link::Lan,
     {.flags = "Defaults ReadAll WriteAll Sent Decode", .sentTotal = 27, .replyLen = 3},
     kNotDone,
     {.panel = kTransferFailed, .message = "Нет ответа", .flags = "Decode", .sentTotal = 27}},
    {"Lan_ReadAll_107", Link::Lan, {.flags = "ReadAll Sent Reply Decode", .replyLen = 107},
     kNotDone, {.panel = "Успешная передача: получено 107 байт", .flags = "Sent Reply Decode"}},
    {"Lan_ReadAll_106", Link::Lan, {.flags = "ReadAll Sent Reply Decode", .replyLen = 106},
     kNotDone, {.panel = "Ошибка приёма: получено 106 байт", .flags = "Sent Reply Decode"}},
    {"Lan_ReadAll_NeverGivenThePasswordTest", Link::Lan,
     {.flags = "ReadAll Reply Decode", .replyLen = 20,
      .recv = "A0 30 30 41 31 32 33 34 35 36 45 37 38 39 30 31 32 33 34 FF"},
     kNotDone, {.panel = "Ошибка приёма: получено 20 байт", .flags = "Reply Decode"}},
    {"Lan_ReadAll_TestedBeforeShortReply", Link::Lan,
     {.flags = "ReadAll Defaults Reply Decode", .replyLen = 5, .recv = "A0 30 30 41 FF"},
     kNotDone, {.panel = "Ошибка приёма: получено 5 байт", .flags = "Defaults Reply Decode"}},
    {"Lan_ReplyLen10_NoData", Link::Lan,
     {.flags = "Defaults WriteAll Sent Reply", .sentTotal = 15, .replyLen = 10}, kNotDone,
     {.panel = kNoData, .message = "Ошибка приёма", .flags = "", .sentTotal = 15}},
    {"Lan_ReplyLen0_DatagramWithoutStartByte", Link::Lan,
     {.flags = "Sent Reply Decode", .sentTotal = 27, .replyLen = 0, .recv = "31 32 FF"},
     kNotDone,
     {.panel = kNoData, .message = "Ошибка приёма", .flags = "Decode", .sentTotal = 27}},
    {"Lan_ReplyLen11_TestsRecvBuf1", Link::Lan,
     {.flags = "Sent Reply", .sentTotal = 11, .replyLen = 11, .recv = "A0 45"}, kNotDone,
     {.panel = kWrongPassword, .message = "Введите действующий пароль", .flags = "Sent Reply",
      .sentTotal = 11}},
    {"Lan_ReplyLen11_NoE", Link::Lan,
     {.flags = "Sent Reply", .sentTotal = 11, .replyLen = 11, .recv = "A0 30"}, kNotDone,
     {.panel = "Успешная передача: передано 11 байт", .flags = "Sent Reply", .sentTotal = 11}},
    {"Lan_WrongPassword_SingleSave", Link::Lan,
     {.flags = "Sent Reply", .sentTotal = 27, .replyLen = 27, .recv = kGatewayRefused},
     kNotDone,
     {.panel = kWrongPassword, .message = "Введите действующий пароль", .flags = "Sent Reply",
      .sentTotal = 27}},
    {"Lan_WrongPassword_ClearsDefaultsAndWriteAll", Link::Lan,
     {.flags = "Defaults WriteAll Sent Reply", .sentTotal = 15, .replyLen = 15,
      .recv = kDefaultsRefused},
     kNotDone,
     {.panel = kWrongPassword, .message = "Введите действующий пароль", .flags = "Sent Reply",
      .sentTotal = 15}},
    {"Lan_WrongPassword_WinsOverPasswordChangeMessages", Link::Lan,
     {.flags = "Sent Reply", .sentTotal = 23, .replyLen = 23, .recv = kPasswordWrongOld},
     kNotDone,
     {.panel = kWrongPassword, .message = "Введите действующий пароль", .flags = "Sent Reply",
      .sentTotal = 23}},
    {"Lan_Defaults_69", Link::Lan, {.flags = "Defaults Sent Reply", .sentTotal = 15,
      .replyLen = 69},
     kNotDone,
     {.panel = "Успешная передача: получено 69 байт", .flags = "Sent Reply", .sentTotal = 15}},
    {"Lan_Defaults_Other", Link::Lan,
     {.flags = "Defaults Sent Reply", .sentTotal = 15, .replyLen = 15, .recv = kDefaultsEcho},
     kNotDone,
     {.panel = "Ошибка приёма: получено 15 байт", .flags = "Sent Reply", .sentTotal = 15}},
    {"Lan_DefaultsTestedBeforeWriteAll", Link::Lan,
     {.flags = "Defaults WriteAll Sent Reply", .sentTotal = 117, .replyLen = 117}, kNotDone,
     {.panel = "Ошибка приёма: получено 117 байт", .flags = "WriteAll Sent Reply",
      .sentTotal = 117}},
    {"Lan_WriteAll_117", Link::Lan,
     {.flags = "WriteAll Sent Reply", .sentTotal = 117, .replyLen = 117}, kNotDone,
     {.panel = "Успешная передача: передано 117 байт", .flags = "Sent Reply",
      .sentTotal = 117}},
    {"Lan_WriteAll_Other", Link::Lan,
     {.flags = "WriteAll Sent Reply", .sentTotal = 117, .replyLen = 107}, kNotDone,
     {.panel = "Ошибка передачи: передано 117 байт, принято 107 байт", .flags = "Sent Reply",
      .sentTotal = 117}},
    {"Lan_SingleSave_Ok", Link::Lan,
     {.flags = "Sent Reply", .sentTotal = 27, .replyLen = 27, .recv = kGatewayAccepted},
     kNotDone,
     {.panel = "Успешная передача: передано 27 байт", .flags = "Sent Reply", .sentTotal = 27}},
    {"Lan_PasswordChange_Confirmed", Link::Lan,
     {.flags = "Sent Reply", .sentTotal = 23, .replyLen = 23, .recv = kPasswordChanged},
     kNotDone,
     {.panel = "Успешная передача: передано 23 байт", .message = "Пароль успешно изменён!",
      .flags = "Sent Reply", .sentTotal = 23, .passwordConfirmed = true}},
    {"Lan_PasswordChange_NotConfirmed", Link::Lan,
     {.flags = "Sent Reply", .sentTotal = 23, .replyLen = 23, .recv = kPasswordNotChanged},
     kNotDone,
     {.panel = "Успешная передача: передано 23 байт",
      .message = "Ошибка: изменить пароль не удалось!", .flags = "Sent Reply",
      .sentTotal = 23}},
    {"Lan_ShortSingleSave_DatagramLengthFirst", Link::Lan,
     {.flags = "Sent Reply", .sentTotal = 27, .replyLen = 17, .recv = kGatewayAccepted},
     kNotDone,
     {.panel = "Ошибка передачи: передано 27 байт, принято 17 байт", .flags = "Sent Reply",
      .sentTotal = 27}},
    {"Lan_ShortPasswordChange_NoPasswordMessage", Link::Lan,
     {.flags = "Sent Reply", .sentTotal = 23, .replyLen = 22, .recv = kPasswordChanged},
     kNotDone,
     {.panel = "Ошибка передачи: передано 23 байт, принято 22 байт", .flags = "Sent Reply",
      .sentTotal = 23}},

    // No link marked.
    {"Neither_ChangesNothing", Link::None,
     {.flags = "Defaults ReadAll WriteAll Sent Reply Decode", .sentTotal = 5,
      .writeAllLeft = 3, .replyLen = 7, .recv = "A0 45"},
     kNotDone,
     {.panel = std::nullopt, .flags = "Defaults ReadAll WriteAll Sent Reply Decode",
      .sentTotal = 5, .writeAllLeft = 3}},
};
// clang-format on

class Evaluation : public testing::TestWithParam<EvaluationRow> {};

// Builds the state from the row, evaluates once, then compares the texts, flags, counters,
// passwords and receive buffer, so an unwanted side effect shows up as well as a wrong text.
TEST_P(Evaluation, DecisionTable) {
    const EvaluationRow& row = GetParam();
    ExchangeState s;
    SetFlags(s, row.before.flags);
    s.SentTotal = row.before.sentTotal;
    s.WriteAllLeft = row.before.writeAllLeft;
    s.ReplyLen = row.before.replyLen;
    // Only the leading bytes are written; an empty hex string leaves the buffer as constructed.
    test::Put(s.RecvBuf, 0, test::Hex(row.before.recv));
    // Both passwords are set for every row, not just the password changes, so a replacement in the
    // wrong case is detected.
    SetPassword(s.CurPassword, kOldPassword);
    SetPassword(s.NewPassword, kNewPassword);
    // Copied before the call, for the check at the end that evaluating does not alter the received
    // bytes.
    const auto recv = s.RecvBuf;

    // The evaluation changes flags and counters in s itself, while the texts and the confirmation
    // come back in the verdict. The checks below need both.
    const Verdict v = TextsOf(EvaluateExchange(s, row.link, row.write));

    EXPECT_EQ(v.panel1, row.after.panel);
    EXPECT_EQ(v.message, row.after.message);
    // Both sides are in kFlags order, so only the set of flags matters, not how the row spells it.
    EXPECT_EQ(FlagNames(s), Normalised(row.after.flags));
    EXPECT_EQ(s.SentTotal, row.after.sentTotal);
    EXPECT_EQ(s.WriteAllLeft, row.after.writeAllLeft);
    // Compared with the value before: the evaluation reads the reply length but must not reset it.
    EXPECT_EQ(s.ReplyLen, row.before.replyLen);
    EXPECT_EQ(v.passwordConfirmed, row.after.passwordConfirmed);
    // CurPassword takes the new value only on a confirmed change; in the other cases, a refused
    // change included, the old one must remain.
    EXPECT_EQ(PasswordText(s.CurPassword),
              row.after.passwordConfirmed ? kNewPassword : kOldPassword);
    EXPECT_EQ(PasswordText(s.NewPassword), kNewPassword);
    EXPECT_EQ(s.RecvBuf, recv);
}

// test::RowName supplies the instance names. gtest requires them to be unique and made of ASCII
// letters, digits and underscores, which new row names have to respect.
INSTANTIATE_TEST_SUITE_P(Evaluation, Evaluation, testing::ValuesIn(kRows), test::RowName{});

// A plain TEST may share the name because the table above is registered with its prefix, as
// Evaluation/Evaluation.
TEST(Evaluation, SerialWriteAllOfTwelveCommandsIsJudgedOnceAtTheEnd) {
    // Eleven intermediate frames have been counted while sending; the last write adds its own.
    ExchangeState s;
    s.WriteAllActive = 1;
    // One command left, so this single call brings the countdown to zero and triggers the
    // judgement; with 2 the panel would stay unchanged.
    s.WriteAllLeft = 1;
    // Eleven frames: 68 + 40 + 24 = 132 bytes. The last write adds 8, giving 140, equal to
    // ReplyLen, hence the success text.
    s.SentTotal = 4 * 17 + 4 * 10 + 3 * 8;
    s.ReplyLen = 140;
    const Verdict v = TextsOf(EvaluateExchange(s, Link::Serial, Written(8)));
    EXPECT_EQ(s.SentTotal, 140u);
    EXPECT_EQ(v.panel1, std::optional<std::string>("Успешная передача: передано 140 байт"));
    // Must be cleared, or the next exchange would be judged as a write-all again.
    EXPECT_EQ(s.WriteAllActive, 0);
}

TEST(StatusTexts, ComposedForms) {
    EXPECT_EQ(ReceivedOkText(0), "Успешная передача: получено 0 байт");
    // The largest 32-bit value shows that the count is formatted as unsigned; a signed conversion
    // would print -1.
    EXPECT_EQ(ReceivedErrorText(4294967295u), "Ошибка приёма: получено 4294967295 байт");
    EXPECT_EQ(SentOkText(117), "Успешная передача: передано 117 байт");
    // The sent count comes first, the received count second. Different values make swapped
    // arguments visible.
    EXPECT_EQ(SentErrorText(27, 0), "Ошибка передачи: передано 27 байт, принято 0 байт");
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(kIdleText, "Ожидание");
}

}  // namespace
}  // namespace ntp
