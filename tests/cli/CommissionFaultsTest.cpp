// ntpclock-cli commission and write where a site goes wrong: two clocks at the factory address
// at once, a clock that takes the write and stays, a row whose clock is in place but not
// recorded, a record edited by hand, two runs on one record, and Ctrl-C during a write's
// read-back. Peers of the test's own on loopback, and the simulated clock.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ClockModel.h"
#include "CommissionSupport.h"
#include "Harness.h"
#include "support/UdpClockPeer.h"

namespace {

using clitest::CliResult;
using clitest::RunCli;
using clitest::Running;
using clitest::Settled;
using clitest::Sim;
using clitest::TwoClocksAtOneAddress;

const QString kPassword = QStringLiteral("C0mm!s");
using clitest::kFactory;

std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

class CommissionFaultsTest : public clitest::CommissionFiles {
  protected:
    void SetUp() override {
        Files("site.csv",
              "name,clock_address,time_zone_h\n"
              "Floor 1,127.0.4.1,3\n"
              "Floor 2,127.0.4.2,\n");
    }
    QStringList Args(quint16 port, const QStringList& more = {}) {
        return QStringList{"commission",   "--plan",
                           plan_,          "--profile",
                           profile_,       "--yes",
                           "--from",       QStringLiteral("%1:%2").arg(kFactory).arg(port),
                           "--local-port", "0",
                           "--timeout",    "300"} +
               more;
    }
    CliResult Commission(quint16 port, const QStringList& more = {}) {
        return RunCli(Args(port, more), {{"NTPCLOCK_PASSWORD", kPassword}});
    }
};

TEST_F(CommissionFaultsTest, TwoClocksAtTheFactoryAddressAreNeverWritten) {
    // At once, and the second 200 ms after the first (within the reply wait of 300 ms).
    for (const int delayMs : {0, 200}) {
        TwoClocksAtOneAddress two(kFactory, delayMs, kPassword.toStdString());
        Running run(Args(two.Port()), kPassword);
        const QByteArray said = QStringLiteral("two clocks answer at %1:%2: connect one at a time")
                                    .arg(kFactory)
                                    .arg(two.Port())
                                    .toUtf8();
        EXPECT_TRUE(run.WaitFor(said.constData())) << delayMs << ": " << run.Err().toStdString();
        // It goes on waiting (for one of them to be taken away), asking again and again.
        const int before = two.Requests();
        QDeadlineTimer wait(1500);
        while (!wait.hasExpired() && two.Requests() < before + 2) QThread::msleep(20);
        EXPECT_GE(two.Requests(), before + 2) << delayMs;
        EXPECT_EQ(run.Interrupt(), 130) << run.Err().toStdString();
        EXPECT_EQ(two.Writes(), 0) << delayMs << ": " << run.Err().toStdString();
        EXPECT_FALSE(RecordText().contains(",ok,")) << RecordText().toStdString();
    }
}

TEST_F(CommissionFaultsTest, AClockThatTookTheWriteButStayedStopsTheRun) {
    // A clock that takes every value, its new address too, and answers at the factory address
    // still (beyond the 5 s a clock is given to move): the second row must not take it for its
    // own.
    auto owned = std::make_unique<testsupport::UdpClockPeer>(kFactory, 0, "127.0.0.61");
    testsupport::UdpClockPeer& clock = *owned;
    clock.SetPassword(kPassword.toStdString());
    const CliResult r = Commission(clock.Port());
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("row 1, Floor 1 \u2192 127.0.4.1: not_moved (the "
                                              "clock did not move: it holds the values written "
                                              "but still answers at %1:%2")
                                   .arg(kFactory)
                                   .arg(clock.Port())))
        << Show(r);
    EXPECT_FALSE(r.All().contains("row 2, Floor 2 \u2192 127.0.4.2: ")) << Show(r);
    EXPECT_TRUE(r.err.contains("stopped: 0 of 2 rows done")) << Show(r);
    int writes = 0;
    for (const auto& d : clock.Datagrams()) writes += d.bytes.size() == 117;
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(clock.Params().clock, "127000004001");
    const QList<QByteArray> lines = RecordText().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << RecordText().toStdString();
    EXPECT_TRUE(lines[1].contains(",not_moved,")) << lines[1].toStdString();

    // It moves late, holding what it was given: the next run finds it in place and goes on with
    // the second row.
    testsupport::UdpClockPeer moved("127.0.4.1", clock.Port(), "127.0.0.62");
    moved.SetParams(clock.Params());
    const quint16 port = clock.Port();
    owned.reset();
    Running again(Args(port, {"--json"}), kPassword);
    EXPECT_TRUE(again.WaitFor("row 1, Floor 1 \u2192 127.0.4.1: ok (found in place)"))
        << again.Err().toStdString();
    EXPECT_TRUE(again.WaitFor("row 2, Floor 2 \u2192 127.0.4.2: waiting for a new clock"))
        << again.Err().toStdString();
    EXPECT_EQ(again.Interrupt(), 130) << again.Err().toStdString();
    for (const auto& d : moved.Datagrams()) EXPECT_EQ(d.bytes.size(), 5u);  // read, never written
}

TEST_F(CommissionFaultsTest, ARowLeftUnrecordedIsFoundInPlace) {
    Sim clocks(clitest::Fresh(2), {{"NTPCLOCK_SIM_PASSWORD", kPassword}});
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    const CliResult first = Commission(clocks.Port());
    ASSERT_EQ(first.exit, 0) << Show(first);

    // The record lost (the run killed before it wrote its lines): both clocks sit at their rows'
    // addresses holding exactly the profile and the rows' values, and a new run finds them.
    QFile::remove(record_);
    const CliResult again = Commission(clocks.Port());
    EXPECT_EQ(again.exit, 0) << Show(again);
    EXPECT_TRUE(again.out.contains("row 1, Floor 1 \u2192 127.0.4.1: ok (found in place)"))
        << Show(again);
    EXPECT_TRUE(again.out.contains("row 2, Floor 2 \u2192 127.0.4.2: ok (found in place)"))
        << Show(again);
    Settled(clocks);
    EXPECT_EQ(clocks.Output().count("write-all"), 2) << clocks.Output().toStdString();

    // The plan changed for row 1 since: the clock there holds other values, a clash, and the
    // message names the way out; --redo writes that clock again where it is.
    plan_ = File("site.csv",
                 "name,clock_address,time_zone_h\n"
                 "Floor 1,127.0.4.1,5\n"
                 "Floor 2,127.0.4.2,\n");
    QFile::remove(record_);
    const CliResult clash = Commission(clocks.Port());
    EXPECT_EQ(clash.exit, 1) << Show(clash);
    EXPECT_TRUE(
        clash.out.contains("row 1, Floor 1 \u2192 127.0.4.1: clash (something answers at "
                           "127.0.4.1:" +
                           QString::number(clocks.Port()) +
                           " already; nothing written); if that is this row's clock, "
                           "commission --redo \"Floor 1\" writes it again"))
        << Show(clash);
    const CliResult redo = Commission(clocks.Port(), {"--redo", "Floor 1"});
    EXPECT_EQ(redo.exit, 0) << Show(redo);
    EXPECT_TRUE(redo.out.contains("row 1, Floor 1 \u2192 127.0.4.1: ok (read back at 127.0.4.1"))
        << Show(redo);
    EXPECT_TRUE(redo.out.contains("row 2, Floor 2 \u2192 127.0.4.2: ok (found in place)"))
        << Show(redo);
    Settled(clocks);
    EXPECT_EQ(clocks.Output().count("write-all"), 3) << clocks.Output().toStdString();

    const CliResult unknown = Commission(clocks.Port(), {"--redo", "Floor 9"});
    EXPECT_EQ(unknown.exit, 2) << Show(unknown);
    EXPECT_TRUE(unknown.err.contains("--redo: no row of the plan is named 'Floor 9'"))
        << Show(unknown);
}

TEST_F(CommissionFaultsTest, ARecordEndingWithoutALineBreakIsMended) {
    Sim clocks(clitest::Fresh(2), {{"NTPCLOCK_SIM_PASSWORD", kPassword}});
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    plan_ = File("site.csv", "name,clock_address,time_zone_h\nFloor 1,127.0.4.1,3\n");
    ASSERT_EQ(Commission(clocks.Port()).exit, 0);
    // Edited by hand: the last line's break gone. Then a row added to the plan.
    const QByteArray edited = RecordText().chopped(1);
    ASSERT_FALSE(edited.endsWith('\n'));
    File("site.record.csv", edited);
    plan_ = File("site.csv",
                 "name,clock_address,time_zone_h\nFloor 1,127.0.4.1,3\nFloor 2,127.0.4.2,\n");
    const CliResult r = Commission(clocks.Port());
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.err.contains("2 of 2 rows done (1 by an earlier run)")) << Show(r);
    const QList<QByteArray> lines = RecordText().split('\n');
    ASSERT_EQ(lines.size(), 4) << RecordText().toStdString();  // and the empty rest
    EXPECT_TRUE(lines[1].startsWith("1,Floor 1,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("2,Floor 2,")) << lines[2].toStdString();
    // Read back whole by the next run.
    const CliResult again = Commission(clocks.Port());
    EXPECT_EQ(again.exit, 0) << Show(again);
    EXPECT_TRUE(again.err.contains("2 of 2 rows done (2 by an earlier run)")) << Show(again);
}

TEST_F(CommissionFaultsTest, ASecondRunOnTheSameRecordIsRefused) {
    testsupport::UdpClockPeer clock(kFactory, 0, "127.0.0.61");
    clock.SetPassword(kPassword.toStdString());
    clock.SetBehaviour(testsupport::UdpClockPeer::Behaviour::Silent);
    // The first waits for a clock; the second, with the same record, sends nothing.
    Running first(Args(clock.Port()), kPassword);
    ASSERT_TRUE(first.WaitFor("waiting for a new clock")) << first.Err().toStdString();
    clock.ClearDatagrams();
    const CliResult second = Commission(clock.Port());
    EXPECT_EQ(second.exit, 2) << Show(second);
    EXPECT_TRUE(second.err.contains("record " + record_ + ": another run holds this record"))
        << Show(second);
    EXPECT_EQ(first.Interrupt(), 130) << first.Err().toStdString();
    for (const auto& d : clock.Datagrams()) EXPECT_EQ(d.bytes.size(), 5u);  // the first's polls
    // Once the first has ended, the record is free again.
    Running later(Args(clock.Port()), kPassword);
    EXPECT_TRUE(later.WaitFor("waiting for a new clock")) << later.Err().toStdString();
    EXPECT_EQ(later.Interrupt(), 130) << later.Err().toStdString();
}

// A factory address that is no one clock's would take the password to every listener: refused,
// nothing sent.
TEST_F(CommissionFaultsTest, AFactoryAddressOfNoOneClockIsRefused) {
    const struct {
        const char* host;
        const char* says;
    } hosts[] = {
        {"224.0.0.1", "a multicast address"},
        {"255.255.255.255", "the broadcast address"},
        {"240.0.0.1", "a reserved address"},
        // The tests run with only loopback up: 127.0.0.0/8 is this computer's network.
        {"127.255.255.255", "the broadcast address of this computer's network 127.0.0.0/8"},
        {"127.0.0.0", "the address of this computer's network 127.0.0.0/8"}};
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.host);
        QStringList args = Args(9, {"--trace"});
        args[args.indexOf("--from") + 1] = QString(h.host) + ":9";
        const CliResult r = RunCli(args, {{"NTPCLOCK_PASSWORD", kPassword}});
        EXPECT_EQ(r.exit, 2) << Show(r);
        EXPECT_TRUE(r.err.contains(
            QStringLiteral("--from '%1' is %2, not one clock's: nothing sent").arg(h.host, h.says)))
            << Show(r);
        EXPECT_FALSE(r.err.contains(" -> [")) << Show(r);
    }
}

TEST_F(CommissionFaultsTest, APlanAsARussianSpreadsheetSavesIt) {
    // Windows-1251, with '#' comment lines: "Этаж 3" (floor 3), then a row whose address is
    // wrong, named by its line in the file.
    plan_ = File("site.csv",
                 "# \xCF\xEB\xE0\xED\n"
                 "name,clock_address,time_zone_h\n"
                 "  # \xFD\xF2\xE0\xE6 3\n"
                 "\xDD\xF2\xE0\xE6 3,127.0.4.1,3\n");
    Sim clocks(clitest::Fresh(1), {{"NTPCLOCK_SIM_PASSWORD", kPassword}});
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    const CliResult r = Commission(clocks.Port(), {"--json"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("row 1, \u042D\u0442\u0430\u0436 3 \u2192 127.0.4.1")))
        << Show(r);
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object().value("name").toString(),
              QStringLiteral("\u042D\u0442\u0430\u0436 3"))
        << Show(r);
    EXPECT_TRUE(r.err.contains("1 of 1 rows done")) << Show(r);

    plan_ = File("bad.csv",
                 "name,clock_address\n# \xFD\xF2\xE0\xE6 3\n\xDD\xF2\xE0\xE6 3,127.0.4.300\n");
    const CliResult bad = Commission(clocks.Port(), {"--check"});
    EXPECT_EQ(bad.exit, 2) << Show(bad);
    EXPECT_TRUE(bad.err.contains("line 3: clock_address: '127.0.4.300' is not allowed"))
        << Show(bad);
}

TEST(WriteInterrupted, CtrlCDuringTheReadBackLeavesTheClocksWrittenNotVerified) {
    // Two clocks, one exchange at a time: Ctrl-C while the first clock's read-back is under way
    // (it answers late); the second's read-back never starts.
    testsupport::UdpClockPeer a("127.0.0.71", 0, "127.0.0.81");
    testsupport::UdpClockPeer b("127.0.0.72", a.Port(), "127.0.0.82");
    std::atomic<int> reads{0};
    a.SetCustomAnswer([&](const testsupport::Bytes& request) -> std::optional<testsupport::Bytes> {
        if (request.size() == 5 && ++reads == 2)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        return std::nullopt;
    });
    QTemporaryDir dir;
    const QString hosts =
        clitest::TestFile(dir.path(), "hosts.txt",
                          QStringLiteral("127.0.0.71:%1\n127.0.0.72:%1\n").arg(a.Port()).toUtf8());
    const QStringList write = {"write",  "--sync-period", "900", "--parallel", "1",
                               "--json", "--local-port",  "0",   "--timeout",  "3000"};
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NTPCLOCK_PASSWORD", kPassword);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(NTPCLOCK_CLI_PATH), write + QStringList{"--hosts", hosts});
    ASSERT_TRUE(cli.waitForStarted());
    ASSERT_TRUE(a.WaitForDatagrams(3, 15000));  // the read, the write, the read-back
    kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(15000));
    EXPECT_EQ(cli.exitCode(), 130);
    const QByteArray out = cli.readAllStandardOutput();
    const QJsonArray results = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(results.size(), 2) << out.toStdString();
    EXPECT_EQ(results[0].toObject().value("result").toString(), "ok") << out.toStdString();
    const QJsonObject second = results[1].toObject();
    EXPECT_EQ(second.value("result").toString(), "interrupted") << out.toStdString();
    EXPECT_TRUE(second.value("detail").toString().startsWith("written, not verified"))
        << out.toStdString();
    EXPECT_EQ(b.Params().syncPeriod, "00900");

    // --only-failed with that result finishes the job: the second clock read, written and read
    // back.
    const QString earlier = clitest::TestFile(dir.path(), "earlier.json", out);
    b.ClearDatagrams();
    a.ClearDatagrams();
    const CliResult rest =
        RunCli(write + QStringList{"--only-failed", earlier}, {{"NTPCLOCK_PASSWORD", kPassword}});
    EXPECT_EQ(rest.exit, 0) << Show(rest);
    EXPECT_EQ(rest.Json().size(), 1) << Show(rest);
    EXPECT_EQ(b.DatagramCount(), 3u);
    EXPECT_EQ(a.DatagramCount(), 0u);
}

}  // namespace
