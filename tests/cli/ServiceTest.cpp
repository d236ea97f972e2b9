// What a service engineer reaches for, against the simulated clock on loopback: --dry-run,
// --hosts from standard input, scan --hosts-out, --json-lines with its summary, --failed-only and
// --only-failed, per-command help and -V, the manual beside --help, and the guardrails that end
// a run with exit status 2 before anything is sent.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "Harness.h"

namespace {

using clitest::CliResult;
using clitest::Env;
using clitest::RunCli;
using clitest::RunCliWithInput;
using clitest::Sim;

// The clock's password and the one the tool is given are the same string, so writes can succeed.
// The tests also search the output for it, so it must be a string that would not turn up there by
// chance.
const QString kPassword = QStringLiteral("Sv7#qW");
const Env kEnv = {{"NTPCLOCK_PASSWORD", kPassword}};
const QStringList kCommon = {"--local-port", "0"};

// Gives the exit status and the tool's output as one text, streamed into the assertions so that a
// failed one shows what the run did.
std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

// googletest builds a new fixture for each test, so both simulators are new and their request
// counts start at zero. That is why a test can compare Requests() with 0 without a baseline, as
// long as it has sent nothing itself.
class ServiceTest : public testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running. The hosts file is written last
    // because it needs the addresses of both simulators once they are ready. Its order is the
    // answering clock, then the silent one.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(clock_.Ready()) << clock_.Output().toStdString();
        ASSERT_TRUE(silent_.Ready()) << silent_.Output().toStdString();
        two_ = File("two.txt", (clock_.Host() + "\n" + silent_.Host() + "\n").toUtf8());
    }
    // An environment passed in replaces kEnv instead of adding to it, so {} hands the tool no
    // password and a test can show what happens without one.
    CliResult Cli(const QStringList& args, const Env& env = kEnv) {
        return RunCli(args + kCommon, env);
    }
    // Returns the path of a file only its owner can read, since the tool refuses a password file
    // that others may read. The folder lives as long as the fixture, so names need to differ only
    // within one test.
    QString File(const QString& name, const QByteArray& text) {
        return clitest::OwnerOnlyFile(dir_.path(), name, text);
    }

    QTemporaryDir dir_;
    Sim clock_{{}, {{"NTPCLOCK_SIM_PASSWORD", kPassword}}};
    Sim silent_{{"--silent"}};
    QString two_;  // the clock, then one that never answers
};

TEST_F(ServiceTest, DryRunPrintsTheFramesMaskedAndSendsNothing) {
    // A write as it goes: the read, all twelve values in one frame (those the clock holds shown
    // as '?', never made up), the read-back.
    const CliResult one = Cli({"write", "--host", clock_.Host(), "--time-zone", "3", "--dry-run"});
    ASSERT_EQ(one.exit, 0) << Show(one);
    const QString read = "dry-run udp " + clock_.Host() + " -> [A0 30 30 41 FF] 5 bytes";
    QStringList lines = one.out.split('\n', Qt::SkipEmptyParts);
    // Three frames, the count and the note on '?' make five lines. The check is fatal because the
    // lines are indexed below.
    ASSERT_EQ(lines.size(), 5) << Show(one);
    EXPECT_TRUE(lines[0].startsWith(read)) << Show(one);
    EXPECT_TRUE(lines[1].startsWith("dry-run udp " + clock_.Host() + " -> [BC 30 30 47 3F 3F"))
        << Show(one);
    // The 117 bytes are 3 leading ones, 104 for the twelve records (80 characters of values, plus
    // a letter and an FF for each record) and 10 for 56, eight password bytes and FF. A time zone
    // of 3 goes out as '+03', which is 2B 30 33. The question marks are escaped because two of
    // them before a quote would form a trigraph.
    for (const char* part :
         {" 4E 3F 3F 3F 3F 3F FF ", " 5A 2B 30 33 FF ", " 56 ******** FF] 117 bytes",
          "N (sync period) '\?\?\?\?\?'", "Z (time zone) '+03'"}) {
        EXPECT_TRUE(lines[1].contains(part)) << part << "\n" << Show(one);
    }
    EXPECT_TRUE(lines[2].startsWith(read)) << Show(one);
    EXPECT_EQ(lines[3], "dry run: 3 frames to each of 1 target, nothing sent");
    EXPECT_TRUE(lines[4].contains("'?' stands for a value it holds")) << Show(one);
    const CliResult quick = Cli({"write", "--host", clock_.Host(), "--sync-period", "600",
                                 "--no-verify", "--volatile", "--dry-run"});
    ASSERT_EQ(quick.exit, 0) << Show(quick);
    lines = quick.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << Show(quick);
    // With these flags the read-back is gone, leaving two frames, and the write starts with B0
    // where the first one had BC. The period 600 is padded to five digits, 00600, hence 30 30 36
    // 30 30.
    EXPECT_TRUE(lines[1].contains("-> [B0 30 30 47 3F") &&
                lines[1].contains(" 4E 30 30 36 30 30 FF "))
        << Show(quick);
    EXPECT_EQ(lines[2], "dry run: 2 frames to each of 1 target, nothing sent");
    // No password is asked for a dry run (stdin is no terminal, and none is set).
    const CliResult two = Cli({"set-defaults", "--hosts", two_, "--network", "--dry-run"}, {});
    ASSERT_EQ(two.exit, 0) << Show(two);
    // One frame for each of the two hosts. The mask appears even though no password was given, so
    // it stands for the field and not for a value.
    EXPECT_EQ(two.out.count(" -> [BA 30 30 52 FF 56 ******** FF]"), 2) << Show(two);
    const CliResult passwd = Cli({"passwd", "--host", clock_.Host(), "--new-password-file",
                                  File("new.txt", "New#pw9\n"), "--dry-run"});
    ASSERT_EQ(passwd.exit, 0) << Show(passwd);
    EXPECT_TRUE(passwd.out.contains("(new password) '********'")) << Show(passwd);
    // Both streams are searched, for the current password and for the new one read from the file.
    for (const CliResult* r : {&one, &quick, &two, &passwd}) {
        EXPECT_FALSE(r->All().contains(kPassword)) << Show(*r);
        EXPECT_FALSE(r->All().contains("New#pw9")) << Show(*r);
    }
    // Drain comes before the count, so that a request still on its way is not missed by reading
    // the zero too early.
    clock_.Drain(100);
    EXPECT_EQ(clock_.Requests(), 0) << clock_.Output().toStdString();
    EXPECT_EQ(silent_.Requests(), 0);
}

TEST_F(ServiceTest, ScanWritesAHostsFileThatReadTakesFromStandardInput) {
    Sim fleet({"--addresses", "127.0.3.2,127.0.3.5,127.0.3.6"});
    ASSERT_TRUE(fleet.Ready()) << fleet.Output().toStdString();
    const QString out = dir_.filePath("found.txt");
    const CliResult scan =
        Cli({"scan", "--range", "127.0.3.0/29", "--port", QString::number(fleet.Port()),
             "--timeout", "300", "--hosts-out", out});
    ASSERT_EQ(scan.exit, 0) << Show(scan);
    EXPECT_TRUE(scan.err.contains("3 clocks written to " + out)) << Show(scan);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray hosts = f.readAll();
    const QString port = ":" + QString::number(fleet.Port());
    QStringList lines = QString::fromUtf8(hosts).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << hosts.toStdString();
    // takeFirst also removes the heading, so that the comparison below sees just the addresses.
    // Each carries its port, without which the read could not find these clocks.
    EXPECT_TRUE(lines.takeFirst().startsWith("# clocks found by ntpclock-cli scan"));
    EXPECT_EQ(lines, (QStringList{"127.0.3.2" + port, "127.0.3.5" + port, "127.0.3.6" + port}));

    // The file goes in unchanged, heading included, so three results also show that the '#' line
    // is not taken for a host. This run bypasses Cli, which has no standard input to give, and so
    // adds kCommon itself.
    const CliResult read =
        RunCliWithInput(QStringList{"read", "--hosts", "-", "--json"} + kCommon, hosts);
    ASSERT_EQ(read.exit, 0) << Show(read);
    EXPECT_EQ(read.Json().size(), 3) << Show(read);
}

TEST_F(ServiceTest, JsonLinesStreamEachTargetAndEndWithASummary) {
    const CliResult r = Cli({"read", "--hosts", two_, "--timeout", "300", "--json-lines"});
    EXPECT_EQ(r.exit, 1) << Show(r);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One line for each of the two targets, then the summary. The short time-out keeps the wait
    // for the silent clock brief.
    ASSERT_EQ(lines.size(), 3) << Show(r);
    // The answering clock ends first, the silent one at its time-out.
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(first.value("target").toString(), clock_.Host());
    EXPECT_EQ(first.value("result").toString(), "ok");
    EXPECT_EQ(first.value("parameters").toObject().size(), 12);
    EXPECT_EQ(QJsonDocument::fromJson(lines[1].toUtf8()).object().value("result").toString(),
              "no_answer");
    const QJsonObject summary =
        QJsonDocument::fromJson(lines[2].toUtf8()).object().value("summary").toObject();
    EXPECT_EQ(summary.value("targets").toInt(), 2);
    EXPECT_EQ(summary.value("exit").toInt(), 1);
    // Comparing the whole object also shows that outcomes which did not occur are left out, not
    // listed with a zero.
    EXPECT_EQ(summary.value("results").toObject(), (QJsonObject{{"ok", 1}, {"no_answer", 1}}));
}

TEST_F(ServiceTest, FailedOnlyShowsAndOnlyFailedRunsAgainWhatDidNotEndOk) {
    const CliResult all = Cli({"read", "--hosts", two_, "--timeout", "300", "--json"});
    ASSERT_EQ(all.exit, 1) << Show(all);
    ASSERT_EQ(all.Json().size(), 2);
    const CliResult failed = Cli({"read", "--hosts", two_, "--timeout", "300", "--failed-only"});
    // The option filters what is shown, not what is run: the exit status is still 1, and the
    // closing counts still include the clock that succeeded.
    EXPECT_EQ(failed.exit, 1);
    EXPECT_TRUE(failed.out.contains(silent_.Host())) << Show(failed);
    EXPECT_FALSE(failed.out.contains(clock_.Host())) << Show(failed);
    EXPECT_TRUE(failed.out.contains("1 succeeded, 0 wrong password, 1 no answer")) << Show(failed);

    const QString result = File("result.json", all.out.toUtf8());
    // The reads above have already reached this clock, so its count is compared with this baseline
    // and not with zero.
    const int clockBefore = clock_.Requests();
    // The targets come from the saved result alone, with no --host or --hosts. The command need
    // not be the one that produced the result: a read is followed here by a write.
    const CliResult again =
        Cli({"write", "--only-failed", result, "--time-zone", "4", "--timeout", "300", "--json"});
    EXPECT_EQ(again.exit, 1) << Show(again);
    ASSERT_EQ(again.Json().size(), 1) << Show(again);
    EXPECT_EQ(again.Json().first().toObject().value("target").toString(), silent_.Host());
    clock_.Drain(100);
    EXPECT_EQ(clock_.Requests(), clockBefore);  // the clock that ended ok is left alone

    const CliResult ok = Cli({"read", "--host", clock_.Host(), "--json"});
    const CliResult nothing = Cli({"read", "--only-failed", File("ok.json", ok.out.toUtf8())});
    EXPECT_EQ(nothing.exit, 0) << Show(nothing);
    EXPECT_TRUE(nothing.err.contains("nothing to run again")) << Show(nothing);
}

// Bad input: one line on stderr, exit status 2, and nothing sent.
TEST_F(ServiceTest, GuardrailsEndTheRunBeforeAnythingIsSent) {
    const QString host = clock_.Host();
    // The files are created while this table is initialised, so they all exist before the first
    // run. Where the password comes from a file the environment is {}, which leaves the file as
    // the source under test.
    const struct {
        QStringList args;
        Env env;
        const char* message;
    } cases[] = {
        {{"write", "--host", host, "--time-zone", "1"},
         {{"NTPCLOCK_PASSWORD", ""}},
         "the write password is empty"},
        {{"write", "--host", host, "--time-zone", "1", "--password-file", File("empty.txt", "")},
         {},
         "the write password is empty"},
        {{"write", "--host", host, "--time-zone", "1", "--password-file",
          File("blank.txt", "\n" + kPassword.toUtf8())},
         {},
         "the write password is empty"},
        {{"passwd", "--host", host, "--new-password-file", File("n.txt", "New#1\n")},
         {{"NTPCLOCK_PASSWORD", ""}},
         "the write password is empty"},
        {{"set-defaults", "--hosts", two_}, kEnv, "needs --network"},
        {{"passwd", "--serial", "/dev/null"}, kEnv, "LAN only"},
        {{"write", "--host", host, "--profile",
          File("twice.json", R"({"time_zone_h": 1, "time_zone_h": 2})")},
         kEnv,
         "the key 'time_zone_h' twice"},
        {{"write", "--host", host, "--time-zone", "1", "--password-file",
          [&] {
              // The password in this file is the right one, so its mode, 0604, is the only reason
              // left for a refusal.
              const QString path = File("open.txt", kPassword.toUtf8());
              QFile::setPermissions(
                  path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
              return path;
          }()},
         {},
         "chmod 600"},
    };
    for (const auto& c : cases) {
        const CliResult r = Cli(c.args, c.env);
        EXPECT_EQ(r.exit, 2) << c.args.join(' ').toStdString() << "\n" << Show(r);
        EXPECT_TRUE(r.err.contains(c.message)) << Show(r);
        EXPECT_EQ(r.err.count('\n'), 1) << Show(r);
        EXPECT_TRUE(r.out.isEmpty()) << Show(r);
        // Some of the refused files hold the real password, so this also checks that an error does
        // not quote what was read.
        EXPECT_FALSE(r.All().contains(kPassword)) << Show(r);
    }
    clock_.Drain(100);
    EXPECT_EQ(clock_.Requests(), 0) << clock_.Output().toStdString();
}

// No fixture is used, as these runs need no clock.
TEST(CliHelp, PerCommandHelpVersionAndTheManualAgree) {
    const CliResult help = RunCli({"help", "write"});
    const CliResult dashed = RunCli({"write", "--help"});
    ASSERT_EQ(help.exit, 0) << help.All().toStdString();
    EXPECT_EQ(help.out, dashed.out);
    EXPECT_TRUE(help.out.startsWith("Usage: ntpclock-cli write")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--profile")) << help.out.toStdString();
    EXPECT_FALSE(help.out.contains("--range")) << help.out.toStdString();
    const CliResult v = RunCli({"-V"});
    EXPECT_EQ(v.exit, 0);
    EXPECT_EQ(v.out, RunCli({"--version"}).out);
    EXPECT_TRUE(v.out.startsWith("ntpclock-cli ")) << v.out.toStdString();

    // Every option of --help is in the manual page, and every option the manual names is one
    // the tool takes.
    const CliResult all = RunCli({"--help"});
    QFile manual(QStringLiteral(NTPCLOCK_CLI_MANUAL));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(manual.readAll());
    const QRegularExpression inHelp(R"(--([a-z][a-z0-9-]*))");
    // The manual's source writes the leading dashes as \-\-, and this pattern finds options in
    // that form only. Hyphens inside a name must stay plain: \-\-dry\-run would be captured as
    // "dry" and fail both comparisons below.
    const QRegularExpression inPage(R"(\\-\\-([a-z][a-z0-9-]*))");
    QSet<QString> helpOptions, pageOptions;
    for (const auto& m : inHelp.globalMatch(all.out)) helpOptions << m.captured(1);
    for (const auto& m : inPage.globalMatch(page)) pageOptions << m.captured(1);
    // This option is excused from the manual. If the manual did name it, the second loop would
    // report it as missing from --help.
    helpOptions.remove("help-all");
    // Guards against a pattern that matches nothing, since two empty sets would pass both loops.
    // With this name present, the first loop requires it of the manual's set too.
    EXPECT_TRUE(helpOptions.contains("dry-run"));
    for (const QString& o : helpOptions) {
        EXPECT_TRUE(pageOptions.contains(o)) << "--" << o.toStdString() << " not in the manual";
    }
    for (const QString& o : pageOptions) {
        EXPECT_TRUE(helpOptions.contains(o)) << "--" << o.toStdString() << " not in --help";
    }
}

}  // namespace
