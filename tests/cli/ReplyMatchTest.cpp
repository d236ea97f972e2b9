// Which bytes the tool takes for the reply to its request: the simulated clock's answer to that
// frame on either link, and nothing else of the same length (the answers to the other requests,
// right-length garbage); and the values of a read-all reply held against the parameter table.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ClockModel.h"
#include "fleet/Exchange.h"
#include "fleet/ReplyMatch.h"

namespace {

using namespace fleet;
using ntpsim::ClockModel;
using ntpsim::SimLink;

constexpr const char* kPassword = "pw";

Request Write(const char* key, const char* text) {
    Request r;
    r.operation = Operation::WriteOne;
    r.parameter = FindParameter(key).value();
    r.values.values[r.parameter] = ParseValue(r.parameter, text);
    r.password = kPassword;
    return r;
}

ParameterSet Values(const std::vector<const char*>& texts) {
    ParameterSet set;
    for (std::size_t i = 0; i < kParameterCount; ++i) set.values[i] = ParseValue(i, texts[i]);
    return set;
}

Request WriteAll(const ParameterSet& values) {
    Request r;
    r.operation = Operation::WriteAll;
    r.values = values;
    r.password = kPassword;
    return r;
}

Request Other(Operation operation) {
    Request r;
    r.operation = operation;
    r.password = kPassword;
    r.newPassword = "new#pw";
    return r;
}

// Requests whose answers differ, each from every other.
struct Named {
    const char* name;
    Request request;
};
std::vector<Named> Requests() {
    const ParameterSet floor = Values({"10.0.0.1", "255.255.0.0", "10.0.0.60", "10.0.0.2", "-7",
                                       "120", "600", "+3", "07:00:00", "20:00:00", "40", "7"});
    ParameterSet other = floor;
    other.values[10] = 41;  // time display
    return {
        {"read-all", Other(Operation::ReadAll)},
        {"time display 40", Write("time_display_s", "40")},
        {"time display 41", Write("time_display_s", "41")},
        {"date display 7", Write("date_display_s", "7")},
        {"date display 40", Write("date_display_s", "40")},
        {"gateway", Write("gateway", "10.0.0.1")},
        {"write-all", WriteAll(floor)},
        {"write-all, time display 41", WriteAll(other)},
        {"set defaults", Other(Operation::SetDefaults)},
        {"password change", Other(Operation::ChangePassword)},
    };
}

// The clock's answer to a request: one datagram, or on the serial line the answers to its
// frames one after another as they are read, followed by the zero bytes of the read buffer.
Bytes Answer(ClockModel& clock, const Request& request, ntp::Link link) {
    if (link == ntp::Link::Lan) {
        return clock.Respond(SimLink::Udp, FrameBytes(request, link)).reply;
    }
    std::vector<Request> frames = {request};
    if (request.operation == Operation::WriteAll) {
        frames.clear();
        for (std::size_t i = 0; i < kParameterCount; ++i) {
            Request one = request;
            one.operation = Operation::WriteOne;
            one.parameter = i;
            frames.push_back(one);
        }
    }
    Bytes read;
    for (const Request& f : frames) {
        const Bytes reply = clock.Respond(SimLink::Serial, FrameBytes(f, link)).reply;
        read.insert(read.end(), reply.begin(), reply.end());
    }
    read.resize(ntp::kRecvBufSize, 0);
    return read;
}

class ReplyMatchByLink : public testing::TestWithParam<ntp::Link> {
  protected:
    ReplyMatchByLink() { clock.SetWritePassword(kPassword); }
    ClockModel clock;
};

// Each request's answer is the reply to it and to no other; the answer to a refused password
// is the reply to its request too.
TEST_P(ReplyMatchByLink, EachAnswerIsTheReplyToItsRequestOnly) {
    const ntp::Link link = GetParam();
    const std::vector<Named> requests = Requests();
    for (const Named& sent : requests) {
        const Bytes answer = Answer(clock, sent.request, link);
        ASSERT_FALSE(answer.empty()) << sent.name;
        for (const Named& waiting : requests) {
            // On the serial line the echoes of a write-all are twelve frames just like the
            // read-all reply (which they are, of a clock holding those values).
            if (link == ntp::Link::Serial && sent.request.operation == Operation::WriteAll &&
                waiting.request.operation == Operation::ReadAll) {
                continue;
            }
            const ReplyMatch m = MatchReply(waiting.request, link, answer);
            EXPECT_EQ(m.answers, &sent == &waiting)
                << "answer to " << sent.name << ", waiting for " << waiting.name << ": " << m.why;
            if (!m.answers) {
                EXPECT_FALSE(m.why.empty());
            }
            EXPECT_EQ(m.why.find("new#pw"), std::string::npos) << m.why;
        }
    }
    if (link == ntp::Link::Lan) {
        ClockModel locked;
        locked.SetWritePassword("other");
        for (const Named& sent : requests) {
            const Bytes refused = Answer(locked, sent.request, link);
            if (sent.request.operation == Operation::ReadAll) continue;
            EXPECT_TRUE(MatchReply(sent.request, link, refused)) << sent.name;
            EXPECT_EQ(JudgeDatagram(sent.request, refused)->outcome, Outcome::WrongPassword)
                << sent.name;
        }
    }
}

// A hostile peer: the start byte, then random printable bytes as many as the answer has. Never
// a reply, whatever the request.
TEST_P(ReplyMatchByLink, RightLengthGarbageIsNoReply) {
    const ntp::Link link = GetParam();
    std::mt19937 random(18);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    for (const Named& r : Requests()) {
        const Bytes answer = Answer(clock, r.request, link);
        for (int trial = 0; trial < 2000; ++trial) {
            Bytes garbage(answer.size(), 0);
            for (std::uint8_t& b : garbage) b = static_cast<std::uint8_t>(printable(random));
            garbage[0] = ntp::kReplyStartByte;
            EXPECT_FALSE(MatchReply(r.request, link, garbage)) << r.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ReplyMatchByLink,
                         testing::Values(ntp::Link::Lan, ntp::Link::Serial), [](const auto& info) {
                             return info.param == ntp::Link::Lan ? "Lan" : "Serial";
                         });

// Bytes that are no reply, or the reply changed where it tells what it answers.
TEST(ReplyMatch, WhatTellsTheReplyApart) {
    ClockModel clock;
    const Request x = Write("time_display_s", "40");
    const Bytes echo = Answer(clock, x, ntp::Link::Lan);
    const auto changed = [&](std::size_t at, std::uint8_t to) {
        Bytes b = echo;
        b[at] = to;
        return b;
    };
    struct Row {
        const char* name;
        Bytes bytes;
        bool answers;
    } rows[] = {
        {"the echo", echo, true},
        {"other bytes after the start byte", changed(1, 'x'), true},
        {"another trailer mark", changed(echo.size() - 10, 'Q'), true},
        {"no start byte", changed(0, 0xBB), false},
        {"another letter", changed(3, 'Y'), false},
        {"another payload", changed(6, '1'), false},
        {"no end byte after the payload", changed(7, 'V'), false},
        {"the request itself", FrameBytes(x, ntp::Link::Lan), false},
        {"nothing after the start byte", Bytes{ntp::kReplyStartByte}, false},
    };
    for (const Row& row : rows) {
        const ReplyMatch m = MatchReply(x, ntp::Link::Lan, row.bytes);
        EXPECT_EQ(m.answers, row.answers) << row.name << ": " << m.why;
    }
    // The why names what was found and what the reply has.
    EXPECT_EQ(MatchReply(x, ntp::Link::Lan, changed(3, 'Y')).why,
              "'Y' where the reply to write time_display_s has 'X'");
    EXPECT_EQ(MatchReply(x, ntp::Link::Lan, changed(6, '1')).why,
              "'X' with '041', not the '040' sent with write time_display_s");
    EXPECT_EQ(MatchReply(x, ntp::Link::Lan, changed(3, 0x1B)).why,
              "'\\x1B' where the reply to write time_display_s has 'X'");

    // A read-all reply cut short is the reply (its length is the evaluation's to judge); one
    // with a trailer is the echo of a write-all.
    Bytes readAll = clock.ReadAllReply(SimLink::Udp);
    Request read;
    EXPECT_TRUE(MatchReply(read, ntp::Link::Lan, readAll));
    readAll.pop_back();
    EXPECT_TRUE(MatchReply(read, ntp::Link::Lan, readAll));
    readAll.push_back(ntp::kEndByte);
    for (const char c : std::string("V        ")) readAll.push_back(static_cast<std::uint8_t>(c));
    readAll.push_back(ntp::kEndByte);
    EXPECT_FALSE(MatchReply(read, ntp::Link::Lan, readAll));

    // The read-all reply of a clock that holds exactly what a write-all sends is no reply to the
    // write-all: its echo ends in the password trailer.
    const Request all = WriteAll(Values({"10.0.0.1", "255.255.0.0", "10.0.0.60", "10.0.0.2", "-7",
                                         "120", "600", "+3", "07:00:00", "20:00:00", "40", "7"}));
    ClockModel same;
    same.SetAcceptAnyPassword(true);
    ASSERT_FALSE(same.Respond(SimLink::Udp, FrameBytes(all, ntp::Link::Lan)).reply.empty());
    const ReplyMatch m = MatchReply(all, ntp::Link::Lan, same.ReadAllReply(SimLink::Udp));
    EXPECT_FALSE(m);
    EXPECT_EQ(m.why,
              "nothing after the twelfth record, where the reply to write-all has the "
              "password trailer");
}

// Values of a read-all reply outside the table's ranges, or no values at all: a bad reply that
// names the parameter and the value; the limits themselves are values.
TEST(ReadAllValues, EachValueIsHeldAgainstItsRange) {
    struct Row {
        ntp::Command parameter;
        const char* value;
        const char* problem;  // empty: none
    } rows[] = {
        {ntp::Command::SyncPeriod, "99999",
         "sync_period_s: the clock holds 99999, outside 60 to 43200"},
        {ntp::Command::SyncPeriod, "00059",
         "sync_period_s: the clock holds 00059, outside 60 to 43200"},
        {ntp::Command::SyncPeriod, "43200", ""},
        {ntp::Command::SyncPeriod, "3600",
         "sync_period_s: the clock holds '3600', not a value of 60 to 43200"},
        {ntp::Command::DcfTimeout, "00060", ""},
        {ntp::Command::TimeZone, "+50", "time_zone_h: the clock holds +50, outside -12 to 12"},
        {ntp::Command::TimeZone, "-12", ""},
        {ntp::Command::SecondCorrection, "-99", ""},
        {ntp::Command::SecondCorrection, "+q5",
         "second_correction_us: the clock holds '+q5', not a value of -99 to 99"},
        {ntp::Command::DayTime, "86400",
         "day_time: the clock holds 86400, outside a time of day 00:00:00 to 23:59:59"},
        {ntp::Command::NightTime, "86399", ""},
        {ntp::Command::TimeInterval, "100", "time_display_s: the clock holds 100, outside 0 to 99"},
        {ntp::Command::DateInterval,
         "0\x1B"
         "1",
         "date_display_s: the clock holds '0\\x1B1', not a value of 0 to 99"},
        {ntp::Command::Gateway, "256001002003",
         "gateway: the clock holds 256.001.002.003, outside an IPv4 address, octets 0-255"},
        {ntp::Command::Server, "000000000000", ""},
    };
    for (const ntp::Link link : {ntp::Link::Lan, ntp::Link::Serial}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.value) + (link == ntp::Link::Lan ? " lan" : " serial"));
            ClockModel clock;
            ASSERT_TRUE(clock.SetValue(row.parameter, row.value));
            Bytes reply =
                clock.ReadAllReply(link == ntp::Link::Lan ? SimLink::Udp : SimLink::Serial);
            ASSERT_TRUE(MatchReply(Request{}, link, reply));
            const std::optional<std::string> problem = ReadAllValueProblem(link, reply);
            EXPECT_EQ(problem.value_or(""), row.problem);
            if (link != ntp::Link::Lan) continue;
            // Through the judging, as the tool reports it: no values of a bad reply.
            const std::optional<Judgement> j = JudgeDatagram(Request{}, reply);
            ASSERT_TRUE(j);
            if (*row.problem == '\0') {
                EXPECT_EQ(j->outcome, Outcome::Ok) << j->detail;
            } else if (reply.size() == 107) {
                EXPECT_EQ(j->outcome, Outcome::BadReply);
                EXPECT_EQ(j->detail, row.problem);
                EXPECT_FALSE(j->values);
            } else {
                EXPECT_EQ(j->outcome, Outcome::BadReply);  // its length already tells
            }
        }
    }
}

}  // namespace
