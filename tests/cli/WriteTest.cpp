// ntpclock-cli write as a clock sees it: the clock is read first, takes all twelve values in one
// combined frame (never a part of them), and is read back; the read-back decides "ok", and a
// clock that did not take the values is reported parameter by parameter. Peers of the tests'
// own on loopback, and the simulated clock on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>
#include <memory>
#include <mutex>

#include "Harness.h"
#include "support/UdpClockPeer.h"

namespace {

using clitest::CliResult;
using clitest::RunCli;
using clitest::Sim;
using testsupport::Bytes;
using testsupport::ClockParams;
using testsupport::UdpClockPeer;

const QString kPassword = QStringLiteral("Wr1te!");

std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

class WriteTest : public testing::Test {
  protected:
    void SetUp() override { clock_.SetPassword(kPassword.toStdString()); }

    CliResult Write(const QStringList& args, const UdpClockPeer& peer) {
        return RunCli(
            QStringList{"write", "--host",
                        QString::fromStdString(peer.Address()) + ':' + QString::number(peer.Port()),
                        "--local-port", "0", "--timeout", "300"} +
                args,
            {{"NTPCLOCK_PASSWORD", kPassword}});
    }
    // The requests the clock received, by their length and command letter ("5A", "117G").
    static QStringList Requests(const UdpClockPeer& peer) {
        QStringList out;
        for (const auto& d : peer.Datagrams()) {
            out << QString::number(d.bytes.size()) + QChar(d.bytes.size() > 3 ? d.bytes[3] : '?');
        }
        return out;
    }

    UdpClockPeer clock_{"127.0.0.1", 0, "127.0.0.2"};
};

TEST_F(WriteTest, ReadThenOneCombinedFrameThenTheReadBack) {
    const CliResult r = Write({"--sync-period", "600", "--time-zone", "-3", "--json"}, clock_);
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.Json().first().toObject().value("result").toString(), "ok");
    // Two values given, twelve written at once: those the clock held, with the two in place.
    ASSERT_EQ(Requests(clock_), (QStringList{"5A", "117G", "5A"}));
    const Bytes frame = clock_.Datagrams()[1].bytes;
    ClockParams meant = ClockParams::Defaults();
    meant.syncPeriod = "00600";
    meant.timeZone = "-03";
    EXPECT_EQ(clock_.Params(), meant);
    EXPECT_EQ(frame[0], 0xBC);  // non-volatile

    // --no-verify: no read-back.
    clock_.ClearDatagrams();
    const CliResult quick = Write({"--date-display", "9", "--no-verify", "--volatile"}, clock_);
    ASSERT_EQ(quick.exit, 0) << Show(quick);
    EXPECT_EQ(Requests(clock_), (QStringList{"5A", "117G"}));
    EXPECT_EQ(clock_.Datagrams()[1].bytes[0], 0xB0);
}

TEST_F(WriteTest, EachClockKeepsItsOwnOtherValues) {
    // Two clocks holding different values, one value written to both: each write-all is built
    // from what that clock held.
    UdpClockPeer second("127.0.0.3", 0, "127.0.0.4");
    second.SetPassword(kPassword.toStdString());
    ClockParams held = ClockParams::Example();
    second.SetParams(held);
    const CliResult r = RunCli({"write", "--host", "127.0.0.1:" + QString::number(clock_.Port()),
                                "--host", "127.0.0.3:" + QString::number(second.Port()),
                                "--sync-period", "900", "--local-port", "0", "--json"},
                               {{"NTPCLOCK_PASSWORD", kPassword}});
    ASSERT_EQ(r.exit, 0) << Show(r);
    ClockParams first = ClockParams::Defaults();
    first.syncPeriod = "00900";
    held.syncPeriod = "00900";
    EXPECT_EQ(clock_.Params(), first);
    EXPECT_EQ(second.Params(), held);
    EXPECT_EQ(Requests(second), (QStringList{"5A", "117G", "5A"}));
}

TEST_F(WriteTest, NothingIsWrittenWhenTheClockCannotBeReadFirst) {
    // A read-all reply without its last values: the clock's other values are not known, so no
    // write-all could be built that leaves them as they are.
    Bytes cut = testsupport::BuildLanReadAllReply(ClockParams::Defaults());
    cut.resize(60);
    clock_.SetReadAllReply(cut);
    const CliResult r = Write({"--sync-period", "600", "--json"}, clock_);
    EXPECT_EQ(r.exit, 1) << Show(r);
    const QJsonObject o = r.Json().first().toObject();
    EXPECT_NE(o.value("result").toString(), "ok");
    EXPECT_TRUE(o.value("detail").toString().contains("nothing written")) << Show(r);
    EXPECT_EQ(Requests(clock_), (QStringList{"5A"}));
    EXPECT_EQ(clock_.Params(), ClockParams::Defaults());
}

// A clock holding values outside their ranges is read as a bad reply; a write that gives every
// one of them mends it, one that leaves one out names it and writes nothing.
TEST_F(WriteTest, AClockHoldingValuesOutOfRangeIsWrittenOnlyWhenTheyAreAllGiven) {
    struct Case {
        QStringList given;
        bool written;
        const char* detail;  // of the refusal
    } cases[] = {
        {{"--sync-period", "600", "--time-zone", "3"}, true, ""},
        {{"--sync-period", "600"},
         false,
         "time_zone_h: the clock holds +50, outside -12 to 12; the profile must give "
         "time_zone_h to write this clock; nothing written"},
        {{"--date-display", "9"},
         false,
         "sync_period_s: the clock holds 99999, outside 60 to 43200; the profile must give "
         "sync_period_s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.join(' ').toStdString());
        ClockParams held = ClockParams::Example();
        held.syncPeriod = "99999";
        held.timeZone = "+50";
        clock_.SetParams(held);
        clock_.ClearDatagrams();
        const CliResult r = Write(c.given + QStringList{"--json"}, clock_);
        const QJsonObject o = r.Json().first().toObject();
        if (c.written) {
            ASSERT_EQ(r.exit, 0) << Show(r);
            EXPECT_EQ(o.value("result").toString(), "ok");
            EXPECT_EQ(Requests(clock_), (QStringList{"5A", "117G", "5A"}));
            ClockParams meant = held;
            meant.syncPeriod = "00600";
            meant.timeZone = "+03";
            EXPECT_EQ(clock_.Params(), meant);
        } else {
            EXPECT_EQ(r.exit, 1) << Show(r);
            EXPECT_EQ(o.value("result").toString(), "bad_reply");
            EXPECT_TRUE(o.value("detail").toString().contains(c.detail)) << Show(r);
            EXPECT_EQ(Requests(clock_), (QStringList{"5A"}));
            EXPECT_EQ(clock_.Params(), held);
        }
    }
    // read and verify report such a clock as before.
    const QString at = "127.0.0.1:" + QString::number(clock_.Port());
    for (const QStringList& command :
         {QStringList{"read"}, QStringList{"verify", "--sync-period", "600"}}) {
        const CliResult r = RunCli(
            command + QStringList{"--host", at, "--local-port", "0", "--timeout", "300", "--json"});
        EXPECT_EQ(r.Json().first().toObject().value("result").toString(), "bad_reply") << Show(r);
    }
}

TEST_F(WriteTest, AReadBackThatDiffersIsReportedParameterByParameter) {
    // A clock that answers the write-all as if it had taken it, and keeps what it had.
    clock_.SetCustomAnswer([](const Bytes& request) -> std::optional<Bytes> {
        if (request.size() != 117) return std::nullopt;
        Bytes echo = request;
        echo[0] = 0xA0;
        return echo;
    });
    const CliResult table = Write(
        {"--sync-period", "600", "--night-time", "23:00:00", "--ntp-server", "10.0.0.2"}, clock_);
    EXPECT_EQ(table.exit, 1) << Show(table);
    EXPECT_TRUE(table.out.contains("differ (3 differ in the read-back)")) << Show(table);
    EXPECT_TRUE(table.out.contains("  ntp_server: clock 51.145.123.29, written 10.0.0.2\n"))
        << Show(table);
    EXPECT_TRUE(table.out.contains("  sync_period_s: clock 3600, written 600\n")) << Show(table);
    EXPECT_TRUE(table.out.contains("  night_time: clock 19:00:00, written 23:00:00\n"))
        << Show(table);
    EXPECT_TRUE(table.All().contains("0 succeeded")) << Show(table);

    const CliResult json = Write({"--sync-period", "600", "--json"}, clock_);
    EXPECT_EQ(json.exit, 1) << Show(json);
    const QJsonObject o = json.Json().first().toObject();
    EXPECT_EQ(o.value("result").toString(), "differ");
    const QJsonObject d = o.value("differences").toObject();
    EXPECT_EQ(d.keys(), QStringList{"sync_period_s"});
    EXPECT_EQ(d.value("sync_period_s").toObject().value("clock").toInt(), 3600);
    EXPECT_EQ(d.value("sync_period_s").toObject().value("written").toInt(), 600);
}

TEST_F(WriteTest, ALostReplyIsJudgedByTheReadBack) {
    // The write-all taken, its reply lost: the read-back shows the clock holds it.
    clock_.SetCustomAnswer([this](const Bytes& request) -> std::optional<Bytes> {
        if (request.size() != 117) return std::nullopt;
        ClockParams p = clock_.Params();
        p.syncPeriod = "00600";
        clock_.SetParams(p);
        return Bytes{};
    });
    const CliResult r = Write({"--sync-period", "600", "--json"}, clock_);
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(Requests(clock_), (QStringList{"5A", "117G", "5A"}));
}

TEST_F(WriteTest, TheClockAddressGoesLastAndTheReadBackToTheNewAddress) {
    // The clock as it will answer at its new address (a peer of its own on the same port), there
    // once the write has come: before it, nothing answers at the new address.
    std::mutex movedMutex;
    std::unique_ptr<UdpClockPeer> moved;
    clock_.SetCustomAnswer([&](const Bytes& request) -> std::optional<Bytes> {
        if (request.size() > 3 && request[3] == 'G') {
            auto peer = std::make_unique<UdpClockPeer>("127.0.0.7", clock_.Port(), "127.0.0.8");
            ClockParams there = ClockParams::Defaults();
            there.clock = "127000000007";
            there.timeZone = "+02";
            peer->SetParams(there);
            const std::lock_guard lock(movedMutex);
            moved = std::move(peer);
        }
        return std::nullopt;
    });
    const CliResult r =
        Write({"--clock-address", "127.0.0.7", "--time-zone", "2", "--json"}, clock_);
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(Requests(clock_), (QStringList{"5A", "117G"}));
    const std::lock_guard lock(movedMutex);
    ASSERT_TRUE(moved);
    EXPECT_EQ(Requests(*moved), (QStringList{"5A"}));
    EXPECT_EQ(clock_.Params().clock, "127000000007");

    // Nothing answers at the new address: not ok, and said where the read-back went.
    UdpClockPeer other("127.0.0.1", 0, "127.0.0.2");
    const CliResult lost = Write({"--clock-address", "127.0.0.9", "--json"}, other);
    EXPECT_EQ(lost.exit, 1) << Show(lost);
    EXPECT_TRUE(lost.Json().first().toObject().value("detail").toString().contains(
        "the read-back at 127.0.0.9:" + QString::number(other.Port())))
        << Show(lost);
}

TEST(WriteSerial, TheTwelveFramesWithTheAddressLastThenTheReadBack) {
    Sim clock({"--pty", "--no-udp"});
    ASSERT_TRUE(clock.Ready()) << clock.Output().toStdString();
    const CliResult r = RunCli({"write", "--serial", clock.PtyPath(), "--clock-address", "10.0.0.9",
                                "--sync-period", "120", "--trace"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    // Written: the line's frames in order, the clock's address last; a read before and after.
    QStringList letters;
    const QRegularExpression sent(" -> \\[([0-9A-F]{2}) 30 30 ([0-9A-F]{2})");
    for (auto it = sent.globalMatch(r.err); it.hasNext();) {
        const auto m = it.next();
        letters << QString(QChar(m.captured(2).toInt(nullptr, 16)));
    }
    EXPECT_EQ(letters.join(""), "AGMSTNDZHLXYCA") << Show(r);
    const CliResult read = RunCli({"read", "--serial", clock.PtyPath(), "--json"});
    const QJsonObject p = read.Json().first().toObject().value("parameters").toObject();
    EXPECT_EQ(p.value("clock_address").toString(), "10.0.0.9");
    EXPECT_EQ(p.value("sync_period_s").toInt(), 120);
}

}  // namespace
