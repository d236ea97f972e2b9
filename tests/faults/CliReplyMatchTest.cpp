// ntpclock-cli takes for the reply to its request only the clock's answer to that frame: against
// hand-made clocks on loopback that answer late, answer the wrong frame, answer a run that has
// already ended, answer with garbage of the right length or hold values no clock may hold, and
// against the simulated clock, whose every answer it takes.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <random>

#include "DeviceName.h"
#include "Harness.h"
#include "support/PtyClockPeer.h"
#include "support/UdpClockPeer.h"

namespace faulttest {
namespace {

using clitest::CliResult;
using clitest::RunCli;
using testsupport::Bytes;
using testsupport::ClockParams;
using testsupport::PtyClockPeer;
using testsupport::UdpClockPeer;
using Behaviour = UdpClockPeer::Behaviour;

constexpr char kLetterIndex = 3;

std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

// Every parameter's option with a value that differs from the example clock's; the clock's own
// address the loopback one it answers at, since a write reads the clock back at its new address.
const QStringList kAllTwelve = {
    "--gateway",     "10.0.0.1", "--netmask",           "255.0.0.0", "--clock-address", "127.0.0.1",
    "--ntp-server",  "10.0.0.2", "--second-correction", "-5",        "--sync-period",   "900",
    "--dcf-timeout", "800",      "--time-zone",         "2",         "--day-time",      "06:00:00",
    "--night-time",  "21:00:00", "--time-display",      "40",        "--date-display",  "7"};

class CliReplyMatchTest : public testing::Test {
  protected:
    void SetUp() override { peer.SetParams(ClockParams::Example()); }
    QString Host() const {
        return QString::fromStdString(peer.Address()) + ':' + QString::number(peer.Port());
    }
    // The tool on its default local port 6869, as an operator runs it twice in a row.
    CliResult Cli(const QStringList& args) {
        return RunCli(args + QStringList{"--host", Host(), "--trace"},
                      {{"NTPCLOCK_PASSWORD", "pw"}});
    }

    UdpClockPeer peer;
};

// A clock that answers 700 ms late and never answers the write-all: the late second copy of its
// read-all reply (the read was sent twice) is no reply to the write-all, and the read-back shows
// the clock kept its values.
TEST_F(CliReplyMatchTest, ALateSecondCopyIsNoReplyToTheNextRequest) {
    peer.SetBehaviour(Behaviour::LateReply);
    peer.SetLateReplyMs(700);
    peer.SetCustomAnswer([](const Bytes& request) -> std::optional<Bytes> {
        if (request.size() > kLetterIndex && request[kLetterIndex] == 'G') return Bytes{};
        return std::nullopt;
    });
    const CliResult r =
        Cli({"write", "--time-display", "40", "--date-display", "7", "--retries", "2"});
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_TRUE(
        r.out.contains("differ (write-all: no reply within 500 ms (1 datagram passed "
                       "over, the last: 'X' with '010', not the '040' sent with "
                       "write-all); 2 differ in the read-back)"))
        << Show(r);
    EXPECT_TRUE(r.err.contains(" passed over: 'X' with '010', not the '040' sent with write-all"))
        << Show(r);
    EXPECT_EQ(peer.Params(), ClockParams::Example());
}

// The same clock answering every frame, 700 ms late: each reply is taken for its own request
// (the write-all's after its retry), never the read's second copy.
TEST_F(CliReplyMatchTest, ALateClockThatAnswersIsTakenAtItsOwnReplies) {
    peer.SetBehaviour(Behaviour::LateReply);
    peer.SetLateReplyMs(700);
    const CliResult r =
        Cli({"write", "--time-display", "40", "--date-display", "7", "--retries", "2"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.err.contains(" passed over: 'X' with '010', not the '040' sent with write-all"))
        << Show(r);
    // The write-all went out again after the read's copy was passed over, and the clock took
    // both values.
    int writeAlls = 0;
    for (const auto& d : peer.Datagrams()) writeAlls += d.bytes[kLetterIndex] == 'G';
    EXPECT_EQ(writeAlls, 2);
    EXPECT_EQ(peer.Params().timeInterval, "040");
    EXPECT_EQ(peer.Params().dateInterval, "007");
}

// A run that timed out, then a second one at once from the same local port 6869: the first
// run's late reply reaches the second, which passes it over and waits for its own.
TEST_F(CliReplyMatchTest, AnEarlierRunsLateReplyIsNoReplyToTheNextRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile profile(dir.filePath("floor.json"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"time_display_s": 40, "date_display_s": 7})");
    profile.close();
    struct Row {
        const char* name;
        QStringList first;
        QStringList second;
        const char* passedOver;  // in the second run's trace
    } rows[] = {
        // The first write gets no further than its read; the second takes that read's late
        // reply for its own read (the same request), and passes over its own late read reply
        // while its write-all waits.
        {"a write, then a write of another value",
         {"write", "--time-display", "40"},
         {"write", "--time-display", "41"},
         "'X' with '010', not the '041' sent with write-all"},
        {"set defaults, then verify",
         {"set-defaults"},
         {"verify", "--profile", profile.fileName()},
         "'V' as record 5 where the reply to read-all has 'T'"},
        // The clock holds time display 41 from the first row's late write-all: its own late
        // read reply has the write-all's very records, and no trailer.
        {"verify, then a write",
         {"verify", "--profile", profile.fileName()},
         {"write", "--time-display", "41"},
         "nothing after the twelfth record, where the reply to write-all has the password "
         "trailer"},
    };
    // Every answer comes 1200 ms late: after the first run has given up (300 ms), while the
    // second waits (1000 ms from its start), and its own reply after its time-out.
    peer.SetBehaviour(Behaviour::LateReply);
    peer.SetLateReplyMs(1200);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult first = Cli(row.first + QStringList{"--timeout", "300"});
        EXPECT_EQ(first.exit, 1) << Show(first);
        const CliResult second = Cli(row.second + QStringList{"--timeout", "1000"});
        EXPECT_EQ(second.exit, 1) << Show(second);
        EXPECT_TRUE(second.out.contains("no reply within 1000 ms (1 datagram passed over"))
            << Show(second);
        EXPECT_TRUE(second.err.contains(QString(" passed over: ") + row.passedOver))
            << Show(second);
        // The late replies of both runs are gone before the next row.
        QThread::msleep(1300);
    }
}

// A hostile peer: the start byte 0xA0, then random printable bytes, as many as the clock's
// answer has. No write is taken for done, and no read for the clock's values.
TEST_F(CliReplyMatchTest, RightLengthGarbageIsNeverTakenForTheReply) {
    std::mt19937 random(18);
    peer.SetCustomAnswer([&random](const Bytes& request) -> std::optional<Bytes> {
        const bool readAll = request.size() > kLetterIndex && request[kLetterIndex] == 'A';
        Bytes garbage(readAll ? 107 : request.size());
        std::uniform_int_distribution<int> printable(0x20, 0x7E);
        for (std::uint8_t& b : garbage) b = static_cast<std::uint8_t>(printable(random));
        garbage[0] = 0xA0;
        return garbage;
    });
    struct Row {
        const char* name;
        QStringList args;
    } rows[] = {
        {"a write of two values", {"write", "--time-display", "40", "--date-display", "7"}},
        {"a write of all twelve", QStringList{"write"} + kAllTwelve},
        {"a read", {"read"}},
        {"verify", {"verify", "--time-display", "25"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r = Cli(row.args + QStringList{"--timeout", "300", "--retries", "1"});
        EXPECT_EQ(r.exit, 1) << Show(r);
        EXPECT_TRUE(r.out.contains("no reply within 300 ms (2 datagrams passed over")) << Show(r);
        EXPECT_FALSE(r.out.contains(" ok")) << Show(r);
    }
    EXPECT_EQ(peer.Params().timeInterval, ClockParams::Example().timeInterval);
}

// Values no clock may hold, in a read-all reply that is otherwise the clock's: the target is a
// bad reply naming the parameter and the value, in the table and in the JSON, for read and
// verify.
TEST_F(CliReplyMatchTest, ValuesOutsideTheirRangesAreABadReply) {
    struct Row {
        const char* name;
        void (*set)(ClockParams&);
        const char* detail;
    } rows[] = {
        {"sync period 99999 s", [](ClockParams& p) { p.syncPeriod = "99999"; },
         "sync_period_s: the clock holds 99999, outside 60 to 43200"},
        {"time zone +50", [](ClockParams& p) { p.timeZone = "+50"; },
         "time_zone_h: the clock holds +50, outside -12 to 12"},
        {"day time 86400 s", [](ClockParams& p) { p.dayTime = "86400"; },
         "day_time: the clock holds 86400, outside a time of day 00:00:00 to 23:59:59"},
        {"a gateway octet 300", [](ClockParams& p) { p.gateway = "300168000001"; },
         "gateway: the clock holds 300.168.000.001, outside an IPv4 address, octets 0-255"},
        {"an escape in the date display", [](ClockParams& p) { p.dateInterval = "\x1B[2"; },
         "date_display_s: the clock holds '\\x1B[2', not a value of 0 to 99"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClockParams params = ClockParams::Example();
        row.set(params);
        peer.SetParams(params);
        const CliResult table = Cli({"read"});
        EXPECT_EQ(table.exit, 1) << Show(table);
        EXPECT_TRUE(table.out.contains(QString("bad reply (") + row.detail + ")")) << Show(table);
        EXPECT_FALSE(table.out.contains('\x1B')) << Show(table);
        const CliResult json = Cli({"verify", "--time-display", "10", "--json"});
        EXPECT_EQ(json.exit, 1) << Show(json);
        const QJsonObject o = json.Json().first().toObject();
        EXPECT_EQ(o.value("result").toString(), "bad_reply") << Show(json);
        EXPECT_EQ(o.value("detail").toString(), row.detail) << Show(json);
    }
}

// The serial line: the clock answers the date display's frame of a write-all with the time
// display's echo (as long, the same kind), or holds a value no clock may; neither is taken for
// the clock's answer.
TEST(CliReplyMatchSerialTest, TheWrongFramesEchoOrABadValueIsNoOk) {
    PtyClockPeer peer;
    DeviceName name(peer);
    ASSERT_TRUE(name.Linked());
    const QStringList serial = {"--serial", QString::fromStdString(name.Path()), "--baud", "115200",
                                "--trace"};
    Bytes timeDisplayEcho;
    peer.SetCustomAnswer([&timeDisplayEcho](const Bytes& frame) -> std::optional<Bytes> {
        if (frame.size() <= kLetterIndex) return std::nullopt;
        if (frame[kLetterIndex] == 'X') {
            timeDisplayEcho = frame;
            timeDisplayEcho[0] = 0xA0;
        }
        if (frame[kLetterIndex] == 'Y') return timeDisplayEcho;
        return std::nullopt;
    });
    const CliResult write =
        RunCli(QStringList{"write", "--time-display", "40", "--date-display", "7"} + serial);
    EXPECT_EQ(write.exit, 1) << Show(write);
    EXPECT_TRUE(
        write.out.contains("differ (write-all: no reply (passed over: 'X' as echo 12 of "
                           "write-all); 1 differ in the read-back)"))
        << Show(write);
    EXPECT_TRUE(write.err.contains(" passed over: 'X' as echo 12 of write-all")) << Show(write);

    // A stale echo, then the twelve echoes, in one read: the first is passed over, the twelve
    // are the reply.
    peer.SetCustomAnswer([](const Bytes& frame) -> std::optional<Bytes> {
        if (frame.size() <= kLetterIndex || frame[kLetterIndex] != 'G') return std::nullopt;
        Bytes both = {0xA0, '0', '0', 'Y', '0', '0', '9', 0xFF};
        both.insert(both.end(), frame.begin(), frame.end());
        both[8] = 0xA0;
        return both;
    });
    const CliResult late =
        RunCli(QStringList{"write", "--time-display", "41", "--date-display", "8"} + serial);
    EXPECT_EQ(late.exit, 0) << Show(late);
    EXPECT_TRUE(
        late.err.contains(" passed over before the reply: 'Y' with '009', not the '008' "
                          "sent with write-all"))
        << Show(late);
    EXPECT_TRUE(late.out.contains("  ok")) << Show(late);

    peer.SetCustomAnswer(nullptr);
    ClockParams params = ClockParams::Example();
    params.syncPeriod = "99999";
    peer.SetParams(params);
    const CliResult read = RunCli(QStringList{"read"} + serial);
    EXPECT_EQ(read.exit, 1) << Show(read);
    EXPECT_TRUE(
        read.out.contains("bad reply (sync_period_s: the clock holds 99999, outside 60 to 43200)"))
        << Show(read);
}

// The simulated clock, a clock that answers every frame as it should: every command is ok on
// both links, and not one of its replies is passed over.
TEST(CliReplyMatchSimTest, EveryAnswerOfTheSimulatedClockIsTaken) {
    const QString password = QStringLiteral("Tq9#zX");
    clitest::Sim sim({"--pty"}, {{"NTPCLOCK_SIM_PASSWORD", password}});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    const QStringList lan = {"--host", sim.Host(), "--local-port", "0"};
    const QStringList serial = {"--serial", sim.PtyPath(), "--baud", "115200"};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile newPassword(dir.filePath("new"));
    ASSERT_TRUE(newPassword.open(QIODevice::WriteOnly));
    newPassword.write("Nw5!kP\n");
    newPassword.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    newPassword.close();
    struct Row {
        const char* name;
        QStringList args;
        const QStringList* link;
    } rows[] = {
        {"read", {"read"}, &lan},
        {"write of two", {"write", "--time-display", "40", "--date-display", "7"}, &lan},
        {"write of all twelve", QStringList{"write"} + kAllTwelve, &lan},
        {"verify", {"verify", "--time-display", "40", "--date-display", "7"}, &lan},
        {"set-defaults", {"set-defaults"}, &lan},
        {"read, serial", {"read"}, &serial},
        {"write of two, serial", {"write", "--time-display", "30", "--date-display", "3"}, &serial},
        {"write of all twelve, serial", QStringList{"write"} + kAllTwelve, &serial},
        {"verify, serial", {"verify", "--time-display", "40", "--date-display", "7"}, &serial},
        {"set-defaults, serial", {"set-defaults"}, &serial},
        {"passwd", {"passwd", "--new-password-file", newPassword.fileName()}, &lan},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult r = RunCli(row.args + *row.link + QStringList{"--trace"},
                                   {{"NTPCLOCK_PASSWORD", password}});
        EXPECT_EQ(r.exit, 0) << Show(r);
        EXPECT_FALSE(r.err.contains("passed over")) << Show(r);
    }
}

}  // namespace
}  // namespace faulttest
