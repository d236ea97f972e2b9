// Exchanges without sockets: the frames the tool sends, the judging of the datagrams that come
// back, and the frame trace with its masked password fields. Frames and replies are written out
// byte for byte (the records of the read-all reply and the write-all in support/WireRecords.h).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fleet/Exchange.h"
#include "protocol/Bytes.h"
#include "protocol/FrameTrace.h"
#include "support/WireRecords.h"

namespace {

using namespace fleet;
using ntp::test::Hex;
using ntp::test::HexText;
using ntp::test::ToHex;
using wirerecords::Datagram;
using wirerecords::kDefaultRecords;
using wirerecords::With;

// The values the form starts with: 192.168.0.1, 255.255.255.0, 192.168.0.60, 51.145.123.29, 0,
// 3600, 43200, 0, 8:00:00, 19:00:00, 25, 5.
ParameterSet Defaults() {
    const char* texts[] = {"192.168.0.1", "255.255.255.0", "192.168.0.60", "51.145.123.29",
                           "0",           "3600",          "43200",        "0",
                           "08:00:00",    "19:00:00",      "25",           "5"};
    ParameterSet set;
    for (std::size_t i = 0; i < kParameterCount; ++i) set.values[i] = ParseValue(i, texts[i]);
    return set;
}

// The defaults with second correction -7, time zone -12 and night time 23:59:59.
ParameterSet Changed() {
    ParameterSet set = Defaults();
    set.values[4] = -7;
    set.values[7] = -12;
    set.values[9] = 86399;
    return set;
}

// ---- The bytes on the wire ----

// The LAN read-all replies: A0 30 30, then the records.
const Bytes kDefaultsReadAll = Datagram("A0 30 30", kDefaultRecords);
const Bytes kChangedReadAll =
    Datagram("A0 30 30", With(kDefaultRecords, {{4, "54 2D 30 37 FF"},           // T -07
                                                {7, "5A 2D 31 32 FF"},           // Z -12
                                                {9, "4C 38 36 33 39 39 FF"}}));  // L 86399
const Bytes kShortReadAll =
    Datagram("A0 30 30", With(kDefaultRecords, {{11, "59 30 30 35"}}));  // Y 005, no end byte
const Bytes kGarbledReadAll =
    Datagram("A0 30 30", With(kDefaultRecords, {{4, "54 2B 71 35 FF"}}));  // T +q5

// The LAN write-all of the defaults, volatile, without a password: 117 bytes.
const Bytes kDefaultsWriteAll =
    Datagram("B0 30 30", kDefaultRecords, 12, "56 20 20 20 20 20 20 20 20 FF");  // V, 8 spaces

// Gateway 10.0.0.1 with password "pw" on the LAN, and the clock's answers to it.
constexpr char kGatewayFrame[] =
    "BA 30 30 47 30 31 30 30 30 30 30 30 30 30 30 31 FF"  // G 010000000001
    " 56 70 77 20 20 20 20 20 20 FF";                     // V "pw      "
constexpr char kGatewayEcho[] =
    "A0 30 30 47 30 31 30 30 30 30 30 30 30 30 30 31 FF"
    " 56 70 77 20 20 20 20 20 20 FF";
constexpr char kGatewayWrongPassword[] =
    "A0 30 30 47 30 31 30 30 30 30 30 30 30 30 30 31 FF"
    " 45 70 77 20 20 20 20 20 20 FF";  // E where the V was
constexpr char kGatewayEchoCut[] =
    "A0 30 30 47 30 31 30 30 30 30 30 30 30 30 30 31 FF"
    " 56 70 77 20 20 20 20";  // cut inside the trailer
constexpr char kGatewayFirstNine[] = "BA 30 30 47 30 31 30 30 30";

// A password change from "old" to "new", and the clock's answers to it.
constexpr char kPasswordFrame[] =
    "BD 30 30 50 6E 65 77 20 20 20 20 20 FF"  // P "new     "
    " 56 6F 6C 64 20 20 20 20 20 FF";         // V "old     "
constexpr char kPasswordEcho[] =
    "A0 30 30 50 6E 65 77 20 20 20 20 20 FF"
    " 56 6F 6C 64 20 20 20 20 20 FF";
constexpr char kPasswordWrongPassword[] =
    "A0 30 30 50 6E 65 77 20 20 20 20 20 FF"
    " 45 6F 6C 64 20 20 20 20 20 FF";
constexpr char kPasswordRefused[] =
    "A0 30 30 50 6E 65 77 20 20 20 20 20 FF"
    " 51 6F 6C 64 20 20 20 20 20 FF";

// The password is a view (Request keeps no copy): a literal lives long enough.
Request Write(const char* key, const char* text, const char* password = "pw") {
    Request r;
    r.operation = Operation::WriteOne;
    // An unknown key makes value() throw, so a misspelt key fails the test instead of writing some
    // other row.
    r.parameter = FindParameter(key).value();
    r.values.values[r.parameter] = ParseValue(r.parameter, text);
    r.password = password;
    return r;
}

Request ChangePassword(const char* from, const char* to) {
    Request r;
    r.operation = Operation::ChangePassword;
    r.password = from;
    r.newPassword = to;
    return r;
}

Request WriteAllDefaults() {
    Request r;
    r.operation = Operation::WriteAll;
    r.values = Defaults();
    r.nonVolatile = false;
    return r;
}

struct FrameRow {
    const char* name;
    Request request;
    ntp::Link link;
    Bytes bytes;
};

TEST(Frames, LengthsKindsAndTrailers) {
    const FrameRow rows[] = {
        {"read all, LAN: no trailer", Request{}, ntp::Link::Lan, Hex("A0 30 30 41 FF")},
        {"read all, serial", Request{}, ntp::Link::Serial, Hex("A0 30 30 41 FF")},
        {"sync period 3600, LAN", Write("sync_period_s", "3600"), ntp::Link::Lan,
         Hex("BB 30 30 4E 30 33 36 30 30 FF 56 70 77 20 20 20 20 20 20 FF")},
        {"sync period 3600, serial: no trailer", Write("sync_period_s", "3600"), ntp::Link::Serial,
         Hex("BB 30 30 4E 30 33 36 30 30 FF")},
        {"gateway 10.0.0.1, LAN", Write("gateway", "10.0.0.1"), ntp::Link::Lan, Hex(kGatewayFrame)},
        {"password old to new, LAN", ChangePassword("old", "new"), ntp::Link::Lan,
         Hex(kPasswordFrame)},
        {"write-all of the defaults, volatile, LAN", WriteAllDefaults(), ntp::Link::Lan,
         kDefaultsWriteAll},
    };
    for (const FrameRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ToHex(FrameBytes(row.request, row.link)), ToHex(row.bytes));
    }
}

TEST(Judging, ReadAllRepliesDecodeIntoValues) {
    const struct {
        const char* name;
        const Bytes& reply;
        std::optional<Outcome> outcome;  // none: passed over, the exchange goes on waiting
        std::optional<ParameterSet> values;
    } rows[] = {
        {"the defaults", kDefaultsReadAll, Outcome::Ok, Defaults()},
        {"negative correction and zone, the day's last second", kChangedReadAll, Outcome::Ok,
         Changed()},
        {"one byte short: cut, no reply", kShortReadAll, std::nullopt, std::nullopt},
        {"a correction that is no number", kGarbledReadAll, Outcome::BadReply, std::nullopt},
    };
    const Request read;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Judgement> judged = JudgeDatagram(read, row.reply);
        ASSERT_EQ(judged.has_value(), row.outcome.has_value());
        if (!judged) continue;
        EXPECT_EQ(judged->outcome, *row.outcome) << judged->detail;
        if (!row.values) continue;
        ASSERT_TRUE(judged->values);
        EXPECT_EQ(*judged->values, *row.values);
    }
}

TEST(Judging, WritesPasswordsAndOddDatagrams) {
    const Request write = Write("gateway", "10.0.0.1");
    const Request change = ChangePassword("old", "new");
    const struct {
        const char* name;
        const Request& request;
        const char* datagram;
        std::optional<Outcome> outcome;  // none: passed over, the exchange goes on waiting
    } rows[] = {
        {"the save's echo", write, kGatewayEcho, Outcome::Ok},
        {"the save's echo with E", write, kGatewayWrongPassword, Outcome::WrongPassword},
        // The frame's own first bytes (its kind byte where the start byte belongs) are no reply
        // to it, nor is its echo cut inside the trailer (no end byte at its end).
        {"the save's own first bytes", write, kGatewayFirstNine, std::nullopt},
        {"the save's echo cut", write, kGatewayEchoCut, std::nullopt},
        {"an empty datagram", write, "", std::nullopt},
        {"the change's echo", change, kPasswordEcho, Outcome::Ok},
        {"the change's echo with E", change, kPasswordWrongPassword, Outcome::WrongPassword},
        {"the change's echo with Q", change, kPasswordRefused, Outcome::Refused},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Judgement> judged = JudgeDatagram(row.request, Hex(row.datagram));
        ASSERT_EQ(judged.has_value(), row.outcome.has_value());
        if (judged) {
            EXPECT_EQ(judged->outcome, *row.outcome) << judged->detail;
        }
    }
    // Longer than the link takes: passed over, and said why.
    std::string why;
    EXPECT_FALSE(JudgeDatagram(write, Bytes(1024, 0xA0), &why));
    EXPECT_EQ(why, "a datagram of 1024 bytes");
}

TEST(Trace, PasswordFieldsAreMasked) {
    // A password change from "Old#pw1" to "New#pw2", its echo and its refusal for a wrong
    // password.
    const char* change = "BD 30 30 50 4E 65 77 23 70 77 32 20 FF 56 4F 6C 64 23 70 77 31 20 FF";
    EXPECT_EQ(ToHex(FrameBytes(ChangePassword("Old#pw1", "New#pw2"), ntp::Link::Lan)),
              HexText(change));
    for (const char* bytes :
         {change, "A0 30 30 50 4E 65 77 23 70 77 32 20 FF 56 4F 6C 64 23 70 77 31 20 FF",
          "A0 30 30 50 4E 65 77 23 70 77 32 20 FF 45 4F 6C 64 23 70 77 31 20 FF"}) {
        const std::string line = ntp::trace::FormatFrame("12:00:00.000", "udp", "127.0.0.1:80",
                                                         ntp::trace::Direction::Sent, Hex(bytes));
        EXPECT_EQ(line.find("Old#pw1"), std::string::npos) << line;
        EXPECT_EQ(line.find("New#pw2"), std::string::npos) << line;
        // Neither the characters' hex: 'O' 0x4F 'l' 0x6C 'd' 0x64 nor 'N' 0x4E 'e' 0x65 'w'.
        EXPECT_EQ(line.find("4F 6C 64"), std::string::npos) << line;
        EXPECT_EQ(line.find("4E 65 77"), std::string::npos) << line;
        EXPECT_NE(line.find("50 ******** FF"), std::string::npos) << line;
        EXPECT_NE(line.find("(new password) '********'"), std::string::npos) << line;
    }
    // Time zone -3 with the password "Old#pw1".
    const char* zone = "BB 30 30 5A 2D 30 33 FF 56 4F 6C 64 23 70 77 31 20 FF";
    EXPECT_EQ(ToHex(FrameBytes(Write("time_zone_h", "-3", "Old#pw1"), ntp::Link::Lan)),
              HexText(zone));
    const std::string write =
        ntp::trace::FormatFrame("t", "serial", "", ntp::trace::Direction::Received, Hex(zone));
    EXPECT_NE(write.find("5A 2D 30 33 FF 56 ******** FF"), std::string::npos) << write;
    EXPECT_NE(write.find("Z (time zone) '-03'; password trailer ********"), std::string::npos)
        << write;
    EXPECT_NE(write.find("kind BB (non-volatile synchronisation or display parameter)"),
              std::string::npos);
}

}  // namespace
