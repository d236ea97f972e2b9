// ntpclock-cli against the simulated clock on loopback: every command, the profile round trip,
// the guardrails (refused before anything is sent), the password kept out of every output, the
// scan of a loopback range, and the serial link through a pseudo-terminal.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "Harness.h"

namespace {

using clitest::CliResult;
using clitest::Env;
using clitest::RunCli;
using clitest::Sim;

// Distinct from kNewPassword, so a test can tell which of the two a clock accepts.
// ThePasswordAppearsInNoOutput also spells this value out as hex bytes, so the two must be changed
// together.
const QString kPassword = QStringLiteral("Tq9#zX");
const QString kNewPassword = QStringLiteral("Nw5!kP");

// Local port 0: the tests run side by side and must not share the tool's default port.
const QStringList kCommon = {"--local-port", "0"};

// Gives each test its own simulated clock and scratch directory. GoogleTest builds a new fixture
// object per test, so writes and password changes never leak into the next one, and a test can
// rely on the simulator's start values, such as a sync period of 3600. The Cli overloads run the
// tool against that clock, and Read fetches its state to check what a command really did.
class CliTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test starts against a
        // clock that isn't up.
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(sim_.Ready()) << sim_.Output().toStdString();
    }

    // An env passed by the caller replaces the default one entirely. That is how tests supply a
    // wrong password, the changed one, or, with {}, none at all.
    CliResult Cli(const QStringList& args, const Env& env = {{"NTPCLOCK_PASSWORD", kPassword}}) {
        return RunCli(args + kCommon, env);
    }
    // Puts the fixture's clock right after the command and runs with the right password. Tests
    // that need other hosts or another password build the whole QStringList themselves and use the
    // overload above.
    CliResult Cli(const QString& command, const QStringList& args = {}) {
        return Cli(QStringList{command, "--host", sim_.Host()} + args);
    }
    // The clock's parameters as read --json gives them.
    QJsonObject Read() {
        const CliResult r = Cli("read", {"--json"});
        // EXPECT, not ASSERT: the ASSERT macros return without a value, so they don't compile in a
        // function that returns one. Each call is also one more request in the simulator's count.
        EXPECT_EQ(r.exit, 0) << r.All().toStdString();
        return r.Json().first().toObject().value("parameters").toObject();
    }
    // A file of the test's, readable by its owner only (as a password file must be).
    QString File(const QString& name, const QByteArray& text) {
        return clitest::OwnerOnlyFile(dir_.path(), name, text);
    }

    QTemporaryDir dir_;
    // The simulator receives its password through its own environment variable, with the same
    // value the tool is given by default, so plain Cli calls are authorised.
    Sim sim_{{}, {{"NTPCLOCK_SIM_PASSWORD", kPassword}}};
};

// Failure text for the assertions: the exit status and everything the run printed.
std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

TEST_F(CliTest, ReadGivesTheTwelveParametersAsTableAndJson) {
    const CliResult table = Cli("read");
    ASSERT_EQ(table.exit, 0) << Show(table);
    EXPECT_TRUE(table.out.contains("sync_period_s         3600")) << Show(table);
    // Without --json the summary line is on standard output. With --json the other tests look for
    // it on standard error, and standard output holds the JSON.
    EXPECT_TRUE(table.out.contains("1 succeeded, 0 wrong password, 0 no answer, 0 bad reply"));

    const CliResult json = Cli("read", {"--json"});
    ASSERT_EQ(json.exit, 0) << Show(json);
    ASSERT_EQ(json.Json().size(), 1);
    const QJsonObject o = json.Json().first().toObject();
    EXPECT_EQ(o.value("target").toString(), sim_.Host());
    EXPECT_EQ(o.value("result").toString(), "ok");
    const QJsonObject p = o.value("parameters").toObject();
    EXPECT_EQ(p.size(), 12);
    EXPECT_EQ(p.value("gateway").toString(), "192.168.0.1");
    EXPECT_EQ(p.value("clock_address").toString(), "192.168.0.60");
    EXPECT_EQ(p.value("sync_period_s").toInt(), 3600);
    EXPECT_EQ(p.value("night_time").toString(), "19:00:00");
    EXPECT_EQ(p.value("date_display_s").toInt(), 5);
}

// The values include negative numbers, which must be taken as the option's argument even though
// they start with a dash, and a zero, which must be written and not treated as absent.
TEST_F(CliTest, WritesSingleParametersAndAllTwelve) {
    const CliResult some =
        Cli("write", {"--sync-period", "7200", "--day-time", "07:30:00", "--time-zone", "-3"});
    ASSERT_EQ(some.exit, 0) << Show(some);
    // Some values given, all twelve written in the one combined frame, the rest as they were.
    EXPECT_TRUE(sim_.WaitForLine("write-all non-volatile: 12 of 12 values taken"));
    QJsonObject p = Read();
    EXPECT_EQ(p.value("sync_period_s").toInt(), 7200);
    EXPECT_EQ(p.value("day_time").toString(), "07:30:00");
    EXPECT_EQ(p.value("time_zone_h").toInt(), -3);
    // Not among the three options given, so it must still hold its start value after the combined
    // frame has rewritten it.
    EXPECT_EQ(p.value("night_time").toString(), "19:00:00");

    const CliResult all =
        Cli("write", {"--gateway",           "10.0.0.1",  "--netmask",      "255.0.0.0",
                      "--clock-address",     "127.0.0.1", "--ntp-server",   "10.0.0.2",
                      "--second-correction", "-7",        "--sync-period",  "600",
                      "--dcf-timeout",       "900",       "--time-zone",    "12",
                      "--day-time",          "06:00:00",  "--night-time",   "22:15:30",
                      "--time-display",      "30",        "--date-display", "0",
                      "--volatile"});
    ASSERT_EQ(all.exit, 0) << Show(all);
    // All twelve in the one combined frame.
    EXPECT_TRUE(sim_.WaitForLine("write-all volatile: 12 of 12 values taken"))
        << sim_.Output().toStdString();
    p = Read();
    // The clock's own address where it answers: the read-back goes to the new address.
    EXPECT_EQ(p.value("clock_address").toString(), "127.0.0.1");
    EXPECT_EQ(p.value("second_correction_us").toInt(), -7);
    EXPECT_EQ(p.value("night_time").toString(), "22:15:30");
    EXPECT_EQ(p.value("date_display_s").toInt(), 0);
}

// Only the parameters named on the command line are compared. In the second run three are given,
// time zone 0 matches, and just the other two may be listed as differences.
TEST_F(CliTest, VerifyReportsMatchAndEachDifference) {
    const CliResult match = Cli("verify", {"--sync-period", "3600", "--time-zone", "0"});
    EXPECT_EQ(match.exit, 0) << Show(match);
    const CliResult differ = Cli(
        "verify", {"--sync-period", "60", "--time-zone", "0", "--gateway", "10.9.9.9", "--json"});
    EXPECT_EQ(differ.exit, 1) << Show(differ);
    const QJsonObject o = differ.Json().first().toObject();
    EXPECT_EQ(o.value("result").toString(), "differ");
    const QJsonObject d = o.value("differences").toObject();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and not in the
    // order of the options.
    EXPECT_EQ(d.keys(), (QStringList{"gateway", "sync_period_s"}));
    EXPECT_EQ(d.value("sync_period_s").toObject().value("clock").toInt(), 3600);
    // The expected value is reported under "profile" even though it came from an option: 3600 on
    // the clock against 60 asked for.
    EXPECT_EQ(d.value("sync_period_s").toObject().value("profile").toInt(), 60);
    EXPECT_TRUE(differ.err.contains("0 succeeded, 1 differ")) << Show(differ);
}

// What read --json prints must be usable unchanged as a profile for verify and write.
TEST_F(CliTest, ProfileRoundTrip) {
    const CliResult read = Cli("read", {"--json"});
    ASSERT_EQ(read.exit, 0) << Show(read);
    const QString profile = File("clock.json", read.out.toUtf8());
    ASSERT_EQ(Cli("write", {"--time-display", "9", "--ntp-server", "10.1.2.3"}).exit, 0);
    // Shows that the clock has really moved away from the saved profile. Without this, the
    // successful verify at the end would prove nothing about the write in between.
    EXPECT_EQ(Cli("verify", {"--profile", profile}).exit, 1);

    const CliResult write = Cli("write", {"--profile", profile});
    ASSERT_EQ(write.exit, 0) << Show(write);
    EXPECT_TRUE(write.err.contains("clock_address")) << Show(write);  // left out, and said so
    const CliResult verify = Cli("verify", {"--profile", profile});
    EXPECT_EQ(verify.exit, 0) << Show(verify);
}

TEST_F(CliTest, WrongPasswordAndNoAnswer) {
    // The password is checked by the clock, so this run does reach it and ends with exit 1, unlike
    // input the tool refuses itself, which ends with exit 2.
    const CliResult wrong =
        Cli(QStringList{"write", "--host", sim_.Host(), "--sync-period", "60", "--json"},
            {{"NTPCLOCK_PASSWORD", "nope"}});
    EXPECT_EQ(wrong.exit, 1) << Show(wrong);
    EXPECT_EQ(wrong.Json().first().toObject().value("result").toString(), "wrong_password");
    EXPECT_TRUE(wrong.err.contains("0 succeeded, 1 wrong password")) << Show(wrong);
    // The refused write asked for 60; the start value shows that nothing was taken over.
    EXPECT_EQ(Read().value("sync_period_s").toInt(), 3600);

    // Counts the requests it gets but answers none, which makes the number of sends observable.
    Sim silent({"--silent"});
    ASSERT_TRUE(silent.Ready());
    // One silent and one answering clock in a single run. Results come in the order of the --host
    // options, the silent clock must not spoil the other's result, and one failure is enough for
    // exit 1.
    const CliResult none = Cli(QStringList{"read", "--host", silent.Host(), "--host", sim_.Host(),
                                           "--timeout", "200", "--retries", "1", "--json"});
    EXPECT_EQ(none.exit, 1) << Show(none);
    ASSERT_EQ(none.Json().size(), 2);
    EXPECT_EQ(none.Json()[0].toObject().value("result").toString(), "no_answer");
    EXPECT_EQ(none.Json()[1].toObject().value("result").toString(), "ok");
    EXPECT_EQ(silent.Requests(), 2);  // the retry
    EXPECT_TRUE(none.err.contains("1 succeeded, 0 wrong password, 1 no answer")) << Show(none);

    // A password change is never sent twice: had the first arrived, the second would be refused.
    const QString file = File("new.txt", kNewPassword.toUtf8());
    // --retries 2 would allow two further sends, but passwd must ignore it. The count then goes
    // from the 2 of the read above to 3; with retries it would reach 5.
    const CliResult passwd =
        Cli(QStringList{"passwd", "--host", silent.Host(), "--new-password-file", file, "--timeout",
                        "200", "--retries", "2"});
    EXPECT_EQ(passwd.exit, 1) << Show(passwd);
    EXPECT_TRUE(silent.WaitForRequests(3));
    EXPECT_EQ(silent.Requests(), 3) << silent.Output().toStdString();
}

TEST_F(CliTest, SetDefaultsResetsTheNetworkParameters) {
    // Moves both values off their defaults first, so that the reset has something visible to undo.
    ASSERT_EQ(Cli("write", {"--gateway", "10.1.1.1", "--ntp-server", "10.2.2.2"}).exit, 0);
    EXPECT_EQ(Read().value("gateway").toString(), "10.1.1.1");
    const CliResult reset = Cli("set-defaults");
    ASSERT_EQ(reset.exit, 0) << Show(reset);
    const QJsonObject p = Read();
    EXPECT_EQ(p.value("gateway").toString(), "192.168.0.1");
    EXPECT_EQ(p.value("ntp_server").toString(), "51.145.123.29");
}

TEST_F(CliTest, PasswdChangesTheWritePassword) {
    // The file ends in a newline that must not become part of the password: the write below
    // succeeds with kNewPassword without it.
    const QString file = File("new.txt", kNewPassword.toUtf8() + "\n");
    const CliResult change = Cli("passwd", {"--new-password-file", file});
    ASSERT_EQ(change.exit, 0) << Show(change);
    // Built without a password, so the same command can be tried with the old one, the new one and
    // the password file.
    const QStringList write = {"write", "--host", sim_.Host(), "--time-display", "7"};
    EXPECT_EQ(Cli(write, {{"NTPCLOCK_PASSWORD", kPassword}}).exit, 1);
    EXPECT_EQ(Cli(write, {{"NTPCLOCK_PASSWORD", kNewPassword}}).exit, 0);
    // From a file as well.
    EXPECT_EQ(Cli(write + QStringList{"--password-file", file}, {}).exit, 0);
}

// Refusals by the tool itself: exit 2, empty standard output and exactly one line on standard
// error. The simulator's request count, taken before and after, proves that no case got as far as
// sending.
TEST_F(CliTest, BadInputIsRefusedWithOneLineAndNothingIsSent) {
    const QString two = File(
        "two.txt", (sim_.Host() + "\n127.0.0.2:" + QString::number(sim_.Port()) + "\n").toUtf8());
    // The value itself is acceptable; the password entry is what must get the profile refused.
    const QString secret = File("secret.json", R"({"time_display_s": 10, "password": "x"})");
    // This read is a real request to the clock, so it has to be counted before the baseline is
    // taken.
    const QString all = File("all.json", Cli("read", {"--json"}).out.toUtf8());
    const QString badLine = File("bad.txt", (sim_.Host() + "\n127.0.0.2\tport 80\n").toUtf8());
    // The simulated clock logs the read above a moment after answering it.
    ASSERT_TRUE(sim_.WaitForRequests(1));
    const int before = sim_.Requests();
    const QStringList host = {"--host", sim_.Host()};
    // Unknown options, values out of range, unusable host files, serial paths and names, and a
    // command with no target. The value with a line break in it must still give a one-line
    // message. The unresolvable name stands before a good host, which must not be contacted
    // either. Several cases aim one profile, gateway or clock address at two clocks, and --network
    // or --allow-address must not get them through. Names under .invalid are reserved and never
    // resolve.
    const std::vector<QStringList> cases = {
        QStringList{"write", "--colour", "red"} + host,
        QStringList{"write", "--sync-period", "30"} + host,
        QStringList{"write", "--gateway", "1.2.3.256"} + host,
        QStringList{"write", "--day-time", "25:00:00"} + host,
        QStringList{"read", "--hosts", dir_.filePath("absent.txt")},
        QStringList{"read", "--hosts", badLine},
        QStringList{"write", "--sync-period", "36\n00"} + host,
        QStringList{"read", "--serial", dir_.filePath("no-such-tty")},
        QStringList{"read", "--host", "no-such-clock.invalid"} + host,
        QStringList{"write", "--profile", secret} + host,
        QStringList{"write", "--hosts", two, "--profile", all},
        QStringList{"write", "--hosts", two, "--gateway", "10.0.0.1"},
        QStringList{"write", "--hosts", two, "--profile", all, "--network", "--allow-address"},
        QStringList{"write", "--hosts", two, "--clock-address", "10.0.0.5", "--network"},
        QStringList{"scan", "--range", "127.0.0.0/16", "--port", QString::number(sim_.Port())},
        QStringList{"read"},
    };
    for (const QStringList& args : cases) {
        const CliResult r = Cli(args);
        EXPECT_EQ(r.exit, 2) << args.join(' ').toStdString() << "\n" << Show(r);
        EXPECT_TRUE(r.out.isEmpty()) << Show(r);
        EXPECT_EQ(r.err.count('\n'), 1) << Show(r);
        EXPECT_TRUE(r.err.startsWith("ntpclock-cli: ")) << Show(r);
    }
    // Addresses are looked up before the password is asked: no password to type for a host
    // that cannot be reached.
    const CliResult unresolved =
        RunCli({"write", "--host", "no-such-clock.invalid", "--sync-period", "120"});
    EXPECT_EQ(unresolved.exit, 2) << Show(unresolved);
    // No password was supplied to this run, so getting this message, and not one about the
    // password, shows which check comes first.
    EXPECT_TRUE(unresolved.err.contains("'no-such-clock.invalid' cannot be resolved"))
        << Show(unresolved);
    // One more request, answered: had any case sent something, it would have come first.
    ASSERT_EQ(Cli("read").exit, 0);
    ASSERT_TRUE(sim_.WaitForRequests(before + 1));
    // An exact count after the wait: the baseline plus the one read just made. A request from any
    // refused case would push it higher.
    EXPECT_EQ(sim_.Requests(), before + 1) << sim_.Output().toStdString();
}

TEST_F(CliTest, ThePasswordAppearsInNoOutput) {
    const QString file = File("new.txt", kNewPassword.toUtf8());
    // The order matters, and a braced list is evaluated from left to right. The fourth run changes
    // the clock's password, so the fifth fails with the old one and the sixth succeeds with the
    // new one. This covers the trace of accepted and refused passwords, with and without --json.
    std::vector<CliResult> runs = {
        Cli("write", {"--sync-period", "100", "--trace"}),
        Cli("write", {"--sync-period", "100", "--trace", "--json"}),
        Cli("read", {"--trace", "--json"}),
        Cli("passwd", {"--new-password-file", file, "--trace", "--json"}),
        Cli(QStringList{"write", "--host", sim_.Host(), "--time-zone", "1", "--trace"},
            {{"NTPCLOCK_PASSWORD", kPassword}}),  // now the wrong one
        Cli(QStringList{"set-defaults", "--host", sim_.Host(), "--trace", "--json"},
            {{"NTPCLOCK_PASSWORD", kNewPassword}}),
    };
    EXPECT_EQ(runs[0].exit, 0) << Show(runs[0]);
    EXPECT_EQ(runs[3].exit, 0) << Show(runs[3]);
    EXPECT_EQ(runs[4].exit, 1) << Show(runs[4]);
    EXPECT_EQ(runs[5].exit, 0) << Show(runs[5]);
    for (const CliResult& r : runs) {
        EXPECT_TRUE(r.err.contains(" -> [")) << Show(r);  // the trace is there
        EXPECT_FALSE(r.All().contains(kPassword)) << Show(r);
        EXPECT_FALSE(r.All().contains(kNewPassword)) << Show(r);
        // The trace prints frames as hex bytes, so a search for the plain text alone would miss a
        // password shown there.
        EXPECT_FALSE(r.All().contains("54 71 39 23 7A 58")) << Show(r);  // kPassword in hex
    }
    // The frame is still traced, with a mask where the password bytes would be. The mask has eight
    // asterisks although the password has six characters.
    EXPECT_TRUE(runs[0].err.contains("56 ******** FF")) << Show(runs[0]);
    EXPECT_FALSE(sim_.Output().contains(kPassword));
}

// The gap between .5 and .9 checks that the scan reports neither too few clocks nor ones that
// don't exist.
TEST(CliScan, FindsExactlyTheSimulatedClocks) {
    Sim fleet({"--addresses", "127.0.1.1-127.0.1.5,127.0.1.9"});
    ASSERT_TRUE(fleet.Ready()) << fleet.Output().toStdString();
    const CliResult scan =
        RunCli({"scan", "--range", "127.0.1.0/28", "--port", QString::number(fleet.Port()),
                "--timeout", "300", "--json", "--local-port", "0"});
    // Eight of the addresses stay silent, yet the scan succeeds: no answer is normal here, whereas
    // for read it means exit 1.
    ASSERT_EQ(scan.exit, 0) << Show(scan);
    QStringList found;
    for (const auto& v : scan.Json()) {
        const QJsonObject o = v.toObject();
        EXPECT_EQ(o.value("result").toString(), "ok");
        EXPECT_EQ(o.value("parameters").toObject().size(), 12);
        found << o.value("target").toString();
    }
    const QString port = ':' + QString::number(fleet.Port());
    // The list comparison depends on order, so the results must also come in ascending address
    // order, whichever clock replied first.
    EXPECT_EQ(found, (QStringList{"127.0.1.1" + port, "127.0.1.2" + port, "127.0.1.3" + port,
                                  "127.0.1.4" + port, "127.0.1.5" + port, "127.0.1.9" + port}));
    // A /28 has 16 addresses; without the first and the last, 14 remain to be tried. The simulator
    // holds five plus one of them.
    EXPECT_TRUE(scan.err.contains("6 of 14 addresses answered")) << Show(scan);
}

TEST(CliFleet, AThousandClocksAtOnceAllAnswer) {
    // 256 exchanges in flight (the default) from one socket: every reply must find room in its
    // receive buffer, none may be reported as no answer.
    Sim fleet({"--addresses", "127.0.2.1-127.0.5.232"});
    ASSERT_TRUE(fleet.Ready()) << fleet.Output().toStdString();
    QTemporaryDir dir;
    QFile hosts(dir.filePath("fleet.txt"));
    ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
    for (int i = 0; i < 1000; ++i) {
        const quint32 a = 0x7F000201 + static_cast<quint32>(i);
        hosts.write(QStringLiteral("127.0.%1.%2:%3\n")
                        .arg(a >> 8 & 0xFF)
                        .arg(a & 0xFF)
                        .arg(fleet.Port())
                        .toUtf8());
    }
    // Flushes the buffered lines to disk before the tool opens the file by name.
    hosts.close();
    CliResult read;
    // The only variable both threads touch at the same time. It is set after the result has been
    // stored, to end the loop below.
    std::atomic<bool> finished{false};
    // RunCli returns only once the tool has finished, so it gets its own thread while this one
    // keeps calling Drain on the simulator.
    std::thread cli([&] {
        read = RunCli({"read", "--hosts", hosts.fileName(), "--json", "--local-port", "0"});
        finished = true;
    });
    while (!finished) fleet.Drain(20);
    // The result is a plain object filled by the other thread, so it may be read only after the
    // join.
    cli.join();
    EXPECT_EQ(read.exit, 0) << read.err.toStdString();
    EXPECT_EQ(read.Json().size(), 1000);
    EXPECT_TRUE(read.err.contains("1000 succeeded, 0 wrong password, 0 no answer, 0 bad reply"))
        << read.err.toStdString();
}

// With --no-udp the pseudo-terminal is the clock's only link, so a success can't have come over
// the network. No password is passed, and the write must succeed all the same.
TEST(CliSerial, ReadsAndWritesThroughAPseudoTerminal) {
    Sim clock({"--pty", "--no-udp"});
    ASSERT_TRUE(clock.Ready()) << clock.Output().toStdString();
    const QStringList serial = {"--serial", clock.PtyPath(), "--baud", "115200"};
    const CliResult write = RunCli(
        QStringList{"write", "--sync-period", "120", "--gateway", "10.0.0.1", "--trace"} + serial);
    ASSERT_EQ(write.exit, 0) << Show(write);
    // The trace names the serial device and shows the frame. The bytes 30 30 31 32 30 before the
    // closing FF are the ASCII digits 00120, the sync period of 120 padded to five places.
    EXPECT_TRUE(
        write.err.contains(" serial " + clock.PtyPath() + " -> [BB 30 30 4E 30 30 31 32 30 FF]"))
        << Show(write);
    // A separate run that opens the device anew, so the values it reads come from the clock and
    // not from anything the writing run remembered.
    const CliResult read = RunCli(QStringList{"read", "--json"} + serial);
    ASSERT_EQ(read.exit, 0) << Show(read);
    const QJsonObject p = read.Json().first().toObject().value("parameters").toObject();
    EXPECT_EQ(p.value("sync_period_s").toInt(), 120);
    EXPECT_EQ(p.value("gateway").toString(), "10.0.0.1");
    // Not part of the write, so it must still have the simulator's start value.
    EXPECT_EQ(p.value("time_display_s").toInt(), 25);
}

}  // namespace
