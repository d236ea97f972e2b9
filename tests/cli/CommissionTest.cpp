// ntpclock-cli commission: new clocks, one after another at the factory address, each taken to
// its row's address holding the profile and the row's values, with the record that lets a run
// start again where it stopped. The new clocks are the simulator's (--fresh-clocks): a clock that
// takes a new address answers there from then on, and the next one comes to the factory address.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>
#include <mutex>

#include "CommissionSupport.h"
#include "Harness.h"
#include "support/UdpClockPeer.h"

namespace {

using clitest::CliResult;
using clitest::Fresh;
using clitest::RunCli;
using clitest::Settled;
using clitest::Sim;

const QString kPassword = QStringLiteral("C0mm!s");
using clitest::kFactory;

const clitest::Env kSimPassword = {{"NTPCLOCK_SIM_PASSWORD", kPassword}};

std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

const QStringList kAddresses = {"127.0.3.1", "127.0.3.2", "127.0.3.3", "127.0.3.4", "127.0.3.5"};

class CommissionTest : public clitest::CommissionFiles {
  protected:
    void SetUp() override {
        Files("building.csv",
              "name,clock_address,time_zone_h,ntp_server\n"
              "\"Floor 1, east\",127.0.3.1,3,\n"
              "Floor 1 west,127.0.3.2,,\n"
              "Floor 2 east,127.0.3.3,-2,127.0.0.99\n"
              "Floor 2 west,127.0.3.4,,\n"
              "Hall,127.0.3.5,,\n",
              R"({"gateway": "127.0.0.1", "netmask": "255.255.0.0",
                  "ntp_server": "127.0.0.2", "sync_period_s": 600,
                  "time_zone_h": 1, "night_time": "23:30:00"})");
    }
    QStringList Record() { return QString::fromUtf8(RecordText()).split('\n', Qt::SkipEmptyParts); }
    CliResult Commission(quint16 port, const QStringList& more = {}) {
        return RunCli(QStringList{"commission", "--plan", plan_, "--profile", profile_, "--yes",
                                  "--from", QStringLiteral("%1:%2").arg(kFactory).arg(port),
                                  "--local-port", "0", "--timeout", "200"} +
                          more,
                      {{"NTPCLOCK_PASSWORD", kPassword}});
    }
    // The clock at an address as ntpclock-cli reads it, on its own.
    QJsonObject ReadAt(const QString& address, quint16 port) {
        const CliResult r = RunCli({"read", "--host", address + ':' + QString::number(port),
                                    "--json", "--local-port", "0"});
        EXPECT_EQ(r.exit, 0) << Show(r);
        return r.Json().first().toObject().value("parameters").toObject();
    }
};

TEST_F(CommissionTest, FiveNewClocksEachEndAtItsRowHoldingItsValues) {
    Sim clocks(Fresh(5), kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    const CliResult r = Commission(clocks.Port(), {"--json"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    // One line a row, said and recorded.
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 6) << record.join('\n').toStdString();
    EXPECT_TRUE(record[0].startsWith("row,name,address,time,link,gateway,"))
        << record[0].toStdString();
    EXPECT_TRUE(record[1].startsWith("1,\"Floor 1, east\",127.0.3.1,20"))
        << record[1].toStdString();
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(record[i].contains(",ok,")) << record[i].toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("row %1, ").arg(i))) << Show(r);
    }
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << Show(r);
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(first.value("name").toString(), "Floor 1, east");
    EXPECT_EQ(first.value("result").toString(), "ok");
    EXPECT_EQ(first.value("link").toString(),
              QStringLiteral("udp %1:%2").arg(kFactory).arg(clocks.Port()));
    EXPECT_EQ(first.value("parameters").toObject().value("clock_address").toString(), "127.0.3.1");
    EXPECT_TRUE(r.err.contains("5 of 5 rows done")) << Show(r);

    // Each clock at its address, read on its own: the profile, the row's own values over it,
    // and what the profile leaves as the clock had it.
    for (int i = 0; i < 5; ++i) {
        const QJsonObject p = ReadAt(kAddresses[i], clocks.Port());
        EXPECT_EQ(p.value("clock_address").toString(), kAddresses[i]);
        EXPECT_EQ(p.value("gateway").toString(), "127.0.0.1");
        EXPECT_EQ(p.value("netmask").toString(), "255.255.0.0");
        EXPECT_EQ(p.value("sync_period_s").toInt(), 600);
        EXPECT_EQ(p.value("night_time").toString(), "23:30:00");
        EXPECT_EQ(p.value("day_time").toString(), "08:00:00");
        EXPECT_EQ(p.value("time_zone_h").toInt(), i == 0 ? 3 : i == 2 ? -2 : 1) << i;
        EXPECT_EQ(p.value("ntp_server").toString(), i == 2 ? "127.0.0.99" : "127.0.0.2") << i;
    }
    EXPECT_TRUE(clocks.WaitForLine("no fresh clock left")) << clocks.Output().toStdString();

    // Started again with the record: every row done, nothing sent.
    const int before = Settled(clocks);
    const CliResult again = Commission(clocks.Port());
    EXPECT_EQ(again.exit, 0) << Show(again);
    EXPECT_TRUE(again.err.contains("5 of 5 rows done (5 by an earlier run)")) << Show(again);
    EXPECT_EQ(Settled(clocks), before);
    EXPECT_EQ(Record().size(), 6);
}

TEST_F(CommissionTest, AClashStopsBeforeAnythingIsWritten) {
    Sim clocks(Fresh(5), kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    // Something answers at row 2's address already.
    auto there = std::make_unique<Sim>(
        QStringList{"--address", kAddresses[1], "--port", QString::number(clocks.Port())});
    ASSERT_TRUE(there->Ready()) << there->Output().toStdString();
    const CliResult r = Commission(clocks.Port(), {"--trace"});
    EXPECT_EQ(r.exit, 1) << Show(r);
    // Traced, the password masked; never in the record.
    EXPECT_TRUE(r.err.contains("56 ******** FF")) << Show(r);
    EXPECT_FALSE(r.All().contains(kPassword)) << Show(r);
    EXPECT_FALSE(Record().join('\n').contains(kPassword));
    EXPECT_TRUE(r.out.contains("row 1, Floor 1, east \u2192 127.0.3.1: ok")) << Show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("row 2, Floor 1 west \u2192 127.0.3.2: clash "
                                              "(something answers at 127.0.3.2:%1 already; "
                                              "nothing written)")
                                   .arg(clocks.Port())))
        << Show(r);
    EXPECT_TRUE(r.err.contains("stopped: 1 of 5 rows done")) << Show(r);
    // The second new clock was read and given nothing; the clock at the address neither.
    Settled(clocks);
    EXPECT_EQ(clocks.Output().count("write-all"), 1) << clocks.Output().toStdString();
    EXPECT_EQ(ReadAt(kFactory, clocks.Port()).value("clock_address").toString(), kFactory);
    EXPECT_FALSE(there->Output().contains("write")) << there->Output().toStdString();
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 3);
    EXPECT_TRUE(record[2].contains(",clash,")) << record[2].toStdString();

    // The clash gone, a run with the same record goes on at row 2.
    there.reset();
    const CliResult rest = Commission(clocks.Port());
    EXPECT_EQ(rest.exit, 0) << Show(rest);
    EXPECT_TRUE(rest.err.contains("5 of 5 rows done (1 by an earlier run)")) << Show(rest);
    EXPECT_EQ(ReadAt(kAddresses[1], clocks.Port()).value("clock_address").toString(),
              kAddresses[1]);
}

TEST_F(CommissionTest, AnAddressNotOnThisComputersNetworksIsCheckedBeforeItChanges) {
    // 10.200.0.5 cannot be reached from here (only loopback is up): nothing is sent there. The
    // values go first and are read back at the factory address, then the address alone, and
    // the factory address must then answer no more with them.
    plan_ = File("far.csv",
                 "name,clock_address,gateway,netmask\nFar,10.200.0.5,10.200.0.1,255.255.0.0\n");
    record_ = dir_.filePath("far.record.csv");
    Sim clocks(Fresh(1), kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    const CliResult r = Commission(clocks.Port());
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.contains("Far \u2192 10.200.0.5: ok (read back before the address changed"))
        << Show(r);
    // The read, the write-all with the factory address kept, the read-back, then the address.
    EXPECT_TRUE(clocks.WaitForLine("gone: ")) << clocks.Output().toStdString();
    Settled(clocks);
    QStringList sent;
    for (const QString& line : clocks.Output().split('\n')) {
        if (line.contains(" <- udp ")) sent << line.mid(line.indexOf("] ") + 2);
    }
    EXPECT_EQ(sent, (QStringList{"read-all", "write-all non-volatile: 12 of 12 values taken",
                                 "read-all", "write C 010.200.000.005 non-volatile"}))
        << clocks.Output().toStdString();
    EXPECT_TRUE(clocks.Output().contains("gone: 127.0.0.60:" + QString::number(clocks.Port()) +
                                         " -> 10.200.0.5"));
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 2);
    EXPECT_TRUE(record[1].contains(",10.200.0.5,")) << record[1].toStdString();
}

TEST_F(CommissionTest, ABadPlanGetsEveryProblemWithItsLineAndNothingIsSent) {
    Sim clocks(Fresh(1), kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    plan_ = File("bad.csv",
                 "name,clock_address,netmask,gateway,colour\n"
                 "A,127.0.3.1,255.255.255.0,127.0.3.254,red\n"
                 "B,127.0.3.1,255.255.255.0,127.0.3.254,red\n"
                 "A,127.0.3.0,255.255.255.0,127.0.3.254,red\n"
                 "C,127.0.3.9,255.255.0.255,127.0.3.254,red\n"
                 "D,127.0.3.10,255.255.255.0,127.0.4.1,red\n"
                 "E,127.0.3.300,255.255.255.0,127.0.3.1,red\n");
    for (const QStringList& extra : {QStringList{}, QStringList{"--check"}}) {
        const CliResult r = Commission(clocks.Port(), extra);
        EXPECT_EQ(r.exit, 2) << Show(r);
        EXPECT_TRUE(r.out.isEmpty()) << Show(r);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        const QString at = "ntpclock-cli: plan " + plan_ + " line ";
        const QStringList expected = {
            at + "1: unknown column 'colour'",
            at + "3: clock_address 127.0.3.1 is on line 2 as well",
            at + "4: name 'A' is on line 2 as well",
            at + "4: clock_address 127.0.3.0 is the network address of 127.0.3.0/24",
            at + "5: netmask 255.255.0.255 is not contiguous",
            at + "6: gateway 127.0.4.1 lies outside the clock's subnet 127.0.3.0/24",
            at + "7: clock_address: '127.0.3.300' is not allowed",
            "ntpclock-cli: plan " + plan_ + ": 7 problems, nothing sent",
        };
        ASSERT_EQ(lines.size(), expected.size()) << Show(r);
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].startsWith(expected[i])) << lines[i].toStdString();
        }
    }
    EXPECT_EQ(Settled(clocks), 0);
    EXPECT_FALSE(QFile::exists(dir_.filePath("bad.record.csv")));

    // An address this computer holds itself, and the factory address as --from gives it.
    profile_ = File("bare.json", R"({"sync_period_s": 600})");
    for (const char* address : {"127.0.0.1", kFactory}) {
        plan_ =
            File("mine.csv", QByteArray("name,clock_address\nA,127.0.3.1\nB,") + address + "\n");
        const CliResult r = Commission(clocks.Port());
        EXPECT_EQ(r.exit, 2) << Show(r);
        EXPECT_TRUE(r.err.contains(QStringLiteral("line 3: clock_address %1 is ").arg(address)))
            << Show(r);
    }
    EXPECT_EQ(Settled(clocks), 0);

    const CliResult good = Commission(
        clocks.Port(), {"--check", "--plan", File("ok.csv", "name,clock_address\nA,127.0.3.1\n")});
    EXPECT_EQ(good.exit, 0) << Show(good);
    EXPECT_EQ(Settled(clocks), 0);
}

TEST_F(CommissionTest, CtrlCBetweenRowsStopsCleanly) {
    Sim clocks(Fresh(5), kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    // Without --yes: Enter for each row, from a pipe.
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NTPCLOCK_PASSWORD", kPassword);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(NTPCLOCK_CLI_PATH),
              {"commission", "--plan", plan_, "--profile", profile_, "--from",
               QStringLiteral("%1:%2").arg(kFactory).arg(clocks.Port()), "--local-port", "0",
               "--timeout", "200"});
    ASSERT_TRUE(cli.waitForStarted());
    QByteArray err, out;
    const auto waitFor = [&](QByteArray& into, QProcess::ProcessChannel channel, const char* text) {
        const QDeadlineTimer deadline(15000);
        while (!into.contains(text) && !deadline.hasExpired()) {
            cli.waitForReadyRead(50);
            cli.setReadChannel(QProcess::StandardError);
            err += cli.readAll();
            cli.setReadChannel(QProcess::StandardOutput);
            out += cli.readAll();
        }
        (void)channel;
        return into.contains(text);
    };
    ASSERT_TRUE(waitFor(err, QProcess::StandardError, "row 1, Floor 1, east")) << err.toStdString();
    cli.write("\n");
    ASSERT_TRUE(waitFor(out, QProcess::StandardOutput, "127.0.3.1: ok")) << out.toStdString();
    ASSERT_TRUE(waitFor(err, QProcess::StandardError,
                        "row 2, Floor 1 west \xE2\x86\x92 127.0.3.2: connect"))
        << err.toStdString();
    // Row 1: the read at the factory address, the write-all, the read-back at its address.
    ASSERT_TRUE(clocks.WaitForRequests(3)) << clocks.Output().toStdString();
    kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(15000));
    err += cli.readAllStandardError();
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped by Ctrl-C: 1 of 5 rows done")) << err.toStdString();
    EXPECT_EQ(Settled(clocks), 3) << clocks.Output().toStdString();
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 2);
    EXPECT_TRUE(record[1].contains(",ok,"));
}

TEST_F(CommissionTest, ASecondCtrlCEndsTheRowAtOnce) {
    // A factory address whose clock never answers, and a long time-out: the row's read is in
    // flight when Ctrl-C comes twice; the run ends then, recording nothing.
    Sim clocks(Fresh(5) + QStringList{"--silent"}, kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NTPCLOCK_PASSWORD", kPassword);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(NTPCLOCK_CLI_PATH),
              {"commission", "--plan", plan_, "--profile", profile_, "--yes", "--from",
               QStringLiteral("%1:%2").arg(kFactory).arg(clocks.Port()), "--local-port", "0",
               "--timeout", "60000"});
    ASSERT_TRUE(cli.waitForStarted());
    ASSERT_TRUE(clocks.WaitForRequests(1)) << clocks.Output().toStdString();
    kill(static_cast<pid_t>(cli.processId()), SIGINT);
    cli.waitForFinished(300);
    EXPECT_EQ(cli.state(), QProcess::Running);  // the first lets the read in flight end
    kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(15000));
    const QByteArray err = cli.readAllStandardError();
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped by Ctrl-C: 0 of 5 rows done")) << err.toStdString();
    EXPECT_LE(Record().size(), 1) << Record().join('\n').toStdString();  // the header at most
}

TEST_F(CommissionTest, ANewClockHoldingAValueOutOfRangeIsMendedByTheProfile) {
    // The clock at the factory address holds a sync period outside its range (as a frame
    // allows); the profile gives one, and the write-all carries it.
    testsupport::UdpClockPeer clock(kFactory, 0, "127.0.0.61");
    clock.SetPassword(kPassword.toStdString());
    testsupport::ClockParams held = testsupport::ClockParams::Defaults();
    held.syncPeriod = "99999";
    clock.SetParams(held);
    plan_ = File("one.csv", "name,clock_address\nA,127.0.3.1\n");
    const CliResult r = Commission(clock.Port());
    const auto writes = [&] {
        int n = 0;
        for (const auto& d : clock.Datagrams()) n += d.bytes.size() == 117;
        return n;
    };
    EXPECT_EQ(writes(), 1) << Show(r);
    EXPECT_EQ(clock.Params().syncPeriod, "00600") << Show(r);
    EXPECT_EQ(clock.Params().clock, "127000003001") << Show(r);

    // A profile without it: the clock is named and left as it is.
    clock.SetParams(held);
    clock.ClearDatagrams();
    profile_ = File("bare.json", R"({"gateway": "127.0.0.1", "netmask": "255.255.0.0"})");
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NTPCLOCK_PASSWORD", kPassword);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(NTPCLOCK_CLI_PATH),
              {"commission", "--plan", plan_, "--profile", profile_, "--yes", "--from",
               QStringLiteral("%1:%2").arg(kFactory).arg(clock.Port()), "--local-port", "0",
               "--timeout", "200"});
    ASSERT_TRUE(cli.waitForStarted());
    QByteArray err;
    const char* const refusal =
        "sync_period_s: the clock holds 99999, outside 60 to 43200; the plan or the profile must "
        "give sync_period_s to write this clock";
    const QDeadlineTimer deadline(15000);
    while (!err.contains(refusal) && !deadline.hasExpired()) {
        cli.waitForReadyRead(50);
        err += cli.readAllStandardError();
    }
    EXPECT_TRUE(err.contains(refusal)) << err.toStdString();
    kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(15000));
    EXPECT_EQ(cli.exitCode(), 130);
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(clock.Params(), held);
}

TEST_F(CommissionTest, OverTheSerialLine) {
    // Two new clocks, one after the other on the pseudo-terminal; once placed, each answers on
    // UDP at its new address.
    Sim clocks(Fresh(2) + QStringList{"--pty"});
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    plan_ = File("two.csv",
                 "name,clock_address,dcf_timeout_s\nBasement,127.0.3.7,900\nAttic,127.0.3.8,\n");
    record_ = dir_.filePath("two.record.csv");
    const QStringList run = {"commission",   "--plan",
                             plan_,          "--profile",
                             profile_,       "--yes",
                             "--serial",     clocks.PtyPath(),
                             "--port",       QString::number(clocks.Port()),
                             "--local-port", "0",
                             "--timeout",    "200"};
    // The clash check goes over the LAN to the row's address and the clocks' port.
    auto there = std::make_unique<Sim>(
        QStringList{"--address", "127.0.3.8", "--port", QString::number(clocks.Port())});
    ASSERT_TRUE(there->Ready()) << there->Output().toStdString();
    const CliResult clash = RunCli(run);
    EXPECT_EQ(clash.exit, 1) << Show(clash);
    EXPECT_TRUE(clash.out.contains("row 1, Basement \u2192 127.0.3.7: ok")) << Show(clash);
    EXPECT_TRUE(clash.out.contains("row 2, Attic \u2192 127.0.3.8: clash")) << Show(clash);
    there.reset();
    const CliResult r = RunCli(run);
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.contains("row 2, Attic \u2192 127.0.3.8: ok")) << Show(r);
    EXPECT_TRUE(r.err.contains("2 of 2 rows done (1 by an earlier run)")) << Show(r);
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 4);  // the header, Basement, Attic's clash, Attic
    EXPECT_TRUE(record[1].contains(",serial " + clocks.PtyPath() + ",")) << record[1].toStdString();
    EXPECT_TRUE(record[2].contains(",clash,")) << record[2].toStdString();
    const QJsonObject basement = ReadAt("127.0.3.7", clocks.Port());
    EXPECT_EQ(basement.value("clock_address").toString(), "127.0.3.7");
    EXPECT_EQ(basement.value("dcf_timeout_s").toInt(), 900);
    EXPECT_EQ(basement.value("sync_period_s").toInt(), 600);
    EXPECT_EQ(basement.value("gateway").toString(), "127.0.0.1");
    const QJsonObject attic = ReadAt("127.0.3.8", clocks.Port());
    EXPECT_EQ(attic.value("clock_address").toString(), "127.0.3.8");
    EXPECT_EQ(attic.value("dcf_timeout_s").toInt(), 43200);
    EXPECT_EQ(attic.value("time_zone_h").toInt(), 1);
}

}  // namespace
