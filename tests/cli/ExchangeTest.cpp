// Exchanges without sockets: the frames the tool sends, the judging of the datagrams that come
// back, and the frame trace with its masked password fields.

#include <gtest/gtest.h>

#include <string>

#include "fleet/Exchange.h"
#include "protocol/FrameTrace.h"

namespace {

using namespace fleet;

constexpr std::uint8_t kEnd = 0xFF;

ParameterSet Defaults() {
    const char* texts[] = {"192.168.0.1", "255.255.255.0", "192.168.0.60", "51.145.123.29",
                           "0",           "3600",          "43200",        "0",
                           "08:00:00",    "19:00:00",      "25",           "5"};
    ParameterSet set;
    for (std::size_t i = 0; i < kParameterCount; ++i) set.values[i] = ParseValue(i, texts[i]);
    return set;
}

// A read-all reply as the clock sends it on the LAN: 0xA0 "00", then letter, payload, 0xFF each.
Bytes ReadAllReply(const ParameterSet& set, const std::string& replaceT = {}) {
    Bytes reply = {0xA0, '0', '0'};
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        reply.push_back(static_cast<std::uint8_t>(kParameters[i].command));
        const std::string payload =
            i == 4 && !replaceT.empty() ? replaceT : Payload(i, *set.values[i]);
        reply.insert(reply.end(), payload.begin(), payload.end());
        reply.push_back(kEnd);
    }
    return reply;
}

Bytes Echo(Bytes request, std::uint8_t mark = 'V') {
    request[0] = 0xA0;
    request[request.size() - 10] = mark;
    return request;
}

// The password is a view (Request keeps no copy): a literal lives long enough.
Request Write(const char* key, const char* text, const char* password = "pw") {
    Request r;
    r.operation = Operation::WriteOne;
    r.parameter = FindParameter(key).value();
    r.values.values[r.parameter] = ParseValue(r.parameter, text);
    r.password = password;
    return r;
}

TEST(Frames, LengthsKindsAndTrailers) {
    Request read;
    EXPECT_EQ(FrameBytes(read, ntp::Link::Lan), (Bytes{0xA0, '0', '0', 'A', kEnd}));
    const Bytes sync = FrameBytes(Write("sync_period_s", "3600"), ntp::Link::Lan);
    ASSERT_EQ(sync.size(), 20u);
    EXPECT_EQ(sync[0], 0xBB);
    EXPECT_EQ(std::string(sync.begin() + 10, sync.end() - 1), "Vpw      ");
    EXPECT_EQ(FrameBytes(Write("sync_period_s", "3600"), ntp::Link::Serial),
              (Bytes{0xBB, '0', '0', 'N', '0', '3', '6', '0', '0', kEnd}));
    Request all;
    all.operation = Operation::WriteAll;
    all.values = Defaults();
    all.nonVolatile = false;
    const Bytes frame = FrameBytes(all, ntp::Link::Lan);
    EXPECT_EQ(frame.size(), 117u);
    EXPECT_EQ(frame[0], 0xB0);
}

TEST(Judging, ReadAllRepliesDecodeIntoValues) {
    Request read;
    const std::optional<Judgement> ok = JudgeDatagram(read, ReadAllReply(Defaults()));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->outcome, Outcome::Ok) << ok->detail;
    ASSERT_TRUE(ok->values);
    EXPECT_EQ(*ok->values, Defaults());

    ParameterSet changed = Defaults();
    changed.values[4] = -7;   // second correction
    changed.values[7] = -12;  // time zone
    changed.values[9] = 86399;
    const std::optional<Judgement> other = JudgeDatagram(read, ReadAllReply(changed));
    ASSERT_TRUE(other && other->values);
    EXPECT_EQ(*other->values, changed);

    Bytes shortReply = ReadAllReply(Defaults());
    shortReply.pop_back();
    EXPECT_EQ(JudgeDatagram(read, shortReply)->outcome, Outcome::BadReply);
    const std::optional<Judgement> garbled = JudgeDatagram(read, ReadAllReply(Defaults(), "+q5"));
    EXPECT_EQ(garbled->outcome, Outcome::BadReply);
}

TEST(Judging, WritesPasswordsAndOddDatagrams) {
    const Request write = Write("gateway", "10.0.0.1");
    const Bytes sent = FrameBytes(write, ntp::Link::Lan);
    EXPECT_EQ(JudgeDatagram(write, Echo(sent))->outcome, Outcome::Ok);
    EXPECT_EQ(JudgeDatagram(write, Echo(sent, 'E'))->outcome, Outcome::WrongPassword);
    // The frame's own first bytes (its kind byte where the start byte belongs) are no reply to
    // it: passed over. Its echo cut inside the trailer is its reply, of the wrong length.
    EXPECT_FALSE(JudgeDatagram(write, Bytes(sent.begin(), sent.begin() + 9)));
    const Bytes echo = Echo(sent);
    EXPECT_EQ(JudgeDatagram(write, Bytes(echo.begin(), echo.end() - 3))->outcome,
              Outcome::BadReply);
    EXPECT_FALSE(JudgeDatagram(write, Bytes{}));
    EXPECT_EQ(JudgeDatagram(write, Bytes(1024, 0xA0))->outcome, Outcome::BadReply);

    Request change;
    change.operation = Operation::ChangePassword;
    change.password = "old";
    change.newPassword = "new";
    const Bytes p = FrameBytes(change, ntp::Link::Lan);
    ASSERT_EQ(p.size(), 23u);
    EXPECT_EQ(JudgeDatagram(change, Echo(p))->outcome, Outcome::Ok);
    EXPECT_EQ(JudgeDatagram(change, Echo(p, 'E'))->outcome, Outcome::WrongPassword);
    EXPECT_EQ(JudgeDatagram(change, Echo(p, 'Q'))->outcome, Outcome::Refused);
}

TEST(Trace, PasswordFieldsAreMasked) {
    Request change;
    change.operation = Operation::ChangePassword;
    change.password = "Old#pw1";
    change.newPassword = "New#pw2";
    const Bytes frame = FrameBytes(change, ntp::Link::Lan);
    for (const Bytes& bytes : {frame, Echo(frame), Echo(frame, 'E')}) {
        const std::string line = ntp::trace::FormatFrame("12:00:00.000", "udp", "127.0.0.1:80",
                                                       ntp::trace::Direction::Sent, bytes);
        EXPECT_EQ(line.find("Old#pw1"), std::string::npos) << line;
        EXPECT_EQ(line.find("New#pw2"), std::string::npos) << line;
        // Neither the characters' hex: 'O' 0x4F 'l' 0x6C 'd' 0x64 nor 'N' 0x4E 'e' 0x65 'w'.
        EXPECT_EQ(line.find("4F 6C 64"), std::string::npos) << line;
        EXPECT_EQ(line.find("4E 65 77"), std::string::npos) << line;
        EXPECT_NE(line.find("50 ******** FF"), std::string::npos) << line;
        EXPECT_NE(line.find("(new password) '********'"), std::string::npos) << line;
    }
    const std::string write =
        ntp::trace::FormatFrame("t", "serial", "", ntp::trace::Direction::Received,
                              FrameBytes(Write("time_zone_h", "-3", "Old#pw1"), ntp::Link::Lan));
    EXPECT_NE(write.find("5A 2D 30 33 FF 56 ******** FF"), std::string::npos) << write;
    EXPECT_NE(write.find("Z (time zone) '-03'; password trailer ********"), std::string::npos)
        << write;
    EXPECT_NE(write.find("kind BB (non-volatile synchronisation or display parameter)"),
              std::string::npos);
}

}  // namespace
