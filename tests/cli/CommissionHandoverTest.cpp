// ntpclock-cli commission as a handover: the record written as the plan is (its separator and
// encoding) with when each row ended, how it was written and by what; and the commands that
// send nothing: --status, --check and --dry-run.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "CommissionSupport.h"
#include "Harness.h"

namespace {

using clitest::CliResult;
using clitest::Fresh;
using clitest::RunCli;
using clitest::Sim;

// Both sides get this password: the command line through NTPCLOCK_PASSWORD, the simulated clocks
// through NTPCLOCK_SIM_PASSWORD in kSimPassword. Changing it here keeps the two in step.
const QString kPassword = QStringLiteral("H4nd!ov");
using clitest::kFactory;

std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

// plan_, profile_ and record_ come from the base fixture. Args reads plan_ and profile_ anew at
// each call, so a test that reassigns one changes every command it runs afterwards.
class CommissionHandoverTest : public clitest::CommissionFiles {
  protected:
    void SetUp() override {
        // Only Floor 1 has a time zone of its own. An empty cell falls back to the profile, which
        // is why the dry run below shows time_zone_h=3 for Floor 1 and 1 for Floor 3.
        Files("site.csv",
              "name,clock_address,time_zone_h\n"
              "Floor 1,127.0.6.1,3\n"
              "Floor 2,127.0.6.2,\n"
              "Floor 3,127.0.6.3,\n");
    }
    QStringList Args(const QStringList& more) const {
        return QStringList{"commission", "--plan", plan_, "--profile", profile_} + more;
    }
    // A run against the simulated clocks; the local time that of Moscow.
    CliResult Commission(quint16 port, const QStringList& more = {}) {
        // Local port 0 lets the system pick a free port. TZ is fixed because the record holds
        // local times: the +03:00 expected below would otherwise depend on the machine running the
        // test.
        return RunCli(
            Args(QStringList{"--yes", "--from", QStringLiteral("%1:%2").arg(kFactory).arg(port),
                             "--local-port", "0", "--timeout", "300"} +
                 more),
            {{"NTPCLOCK_PASSWORD", kPassword}, {"TZ", "Europe/Moscow"}});
    }
    // A command that sends nothing: no clock, no password.
    CliResult Quiet(const QStringList& more) { return RunCli(Args(more)); }
};

const clitest::Env kSimPassword = {{"NTPCLOCK_SIM_PASSWORD", kPassword}};

TEST_F(CommissionHandoverTest, TheRecordIsWrittenAsThePlanAndReadBack) {
    Sim clocks(Fresh(2), kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    // A Russian spreadsheet's plan: semicolons, Windows-1251 ("Этаж 1", "Этаж 2").
    plan_ = File("site.csv",
                 "name;clock_address;time_zone_h\n"
                 "\xDD\xF2\xE0\xE6 1;127.0.6.1;3\n"
                 "\xDD\xF2\xE0\xE6 2;127.0.6.2;\n");
    // --volatile is what puts "yes" in the record's volatile column. --json puts the row objects
    // on standard output, where the test parses them.
    const CliResult r = Commission(clocks.Port(), {"--json", "--volatile"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    const QList<QByteArray> lines = RecordText().split('\n');
    // Four pieces from three lines: the header, two rows, and the empty rest after the final line
    // break.
    ASSERT_EQ(lines.size(), 4) << RecordText().toStdString();
    EXPECT_TRUE(lines[0].startsWith("row;name;address;time;link;gateway;"));
    EXPECT_TRUE(lines[0].endsWith(";result;detail;volatile;version;plan;profile"));
    EXPECT_TRUE(lines[1].startsWith("1;\xDD\xF2\xE0\xE6 1;127.0.6.1;")) << lines[1].toStdString();
    // When the row ended in local time with its offset; a volatile write; by what.
    const QList<QByteArray> fields = lines[1].split(';');
    // Index 3 is the time column (row;name;address;time). The pattern wants whole seconds and a
    // numeric offset, so a time ending in Z would fail.
    EXPECT_TRUE(QRegularExpression(R"(^20\d\d-\d\d-\d\dT\d\d:\d\d:\d\d\+03:00$)")
                    .match(QString::fromLatin1(fields[3]))
                    .hasMatch())
        << fields[3].toStdString();
    // These are the last four columns of the header checked above: volatile, version, plan and
    // profile. The plan and profile appear as bare file names, without their directory.
    EXPECT_TRUE(lines[1].endsWith(";yes;" NTPCLOCK_VERSION ";site.csv;site.json"))
        << lines[1].toStdString();
    // The JSON lines say the same.
    const QJsonObject first =
        QJsonDocument::fromJson(r.out.split('\n', Qt::SkipEmptyParts).first().toUtf8()).object();
    // The JSON carries the name as Unicode whatever the plan's encoding, while the record line
    // above keeps the plan's own Windows-1251 bytes.
    EXPECT_EQ(first.value("name").toString(), QStringLiteral("Этаж 1"));
    EXPECT_EQ(first.value("volatile").toBool(false), true);
    EXPECT_EQ(first.value("version").toString(), NTPCLOCK_VERSION);
    EXPECT_EQ(first.value("plan").toString(), "site.csv");
    EXPECT_EQ(first.value("profile").toString(), "site.json");
    // The very same text as in the record, so the end of a row has one time for both outputs.
    EXPECT_EQ(first.value("time").toString(), QString::fromLatin1(fields[3]));

    // Read back by the next run.
    const CliResult again = Commission(clocks.Port());
    // Both clocks have left the factory address by now. The run can end with 0 only because it
    // takes both rows as done from the semicolon-separated record.
    EXPECT_EQ(again.exit, 0) << Show(again);
    EXPECT_TRUE(again.err.contains("2 of 2 rows done (2 by an earlier run)")) << Show(again);
}

TEST_F(CommissionHandoverTest, ARecordWrittenBeforeTheNewColumnsIsStillRead) {
    // One new clock for a plan of three rows: rows 1 and 2 must be taken as done from the record,
    // which leaves this clock for row 3.
    Sim clocks(Fresh(1), kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    // The header stops at detail: 19 columns, without volatile, version, plan and profile. The
    // times end in Z instead of a local offset, and the value columns are empty, yet both rows
    // must count as done.
    File("site.record.csv",
         "row,name,address,time,link,gateway,netmask,clock_address,ntp_server,"
         "second_correction_us,sync_period_s,dcf_timeout_s,time_zone_h,day_time,night_time,"
         "time_display_s,date_display_s,result,detail\n"
         "1,Floor 1,127.0.6.1,2026-12-25T13:40:05Z,udp 127.0.0.60:80,,,,,,,,,,,,,ok,\n"
         "2,Floor 2,127.0.6.2,2026-12-25T13:41:05Z,udp 127.0.0.60:80,,,,,,,,,,,,,ok,\n");
    const CliResult r = Commission(clocks.Port());
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.err.contains("3 of 3 rows done (2 by an earlier run)")) << Show(r);
    // Row 3 is the first one this run works on, so no time has been counted yet; the rows done
    // earlier are shown apart.
    EXPECT_TRUE(r.err.contains("row 3 of 3 (2 done earlier), 0:00 elapsed")) << Show(r);
    const QList<QByteArray> lines = RecordText().split('\n');
    ASSERT_EQ(lines.size(), 5) << RecordText().toStdString();
    // Its line has the older columns only, so that the file stays one table.
    EXPECT_TRUE(lines[3].startsWith("3,Floor 3,127.0.6.3,")) << lines[3].toStdString();
    // Plain splitting counts every comma, so this also relies on the detail text holding none. A
    // line with the four newer columns would give 23.
    EXPECT_EQ(lines[3].split(',').size(), 19) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(",ok,read back at")) << lines[3].toStdString();
}

// A record saved on Windows (CRLF line ends, the last one there or left out by hand) is read,
// and goes on with CRLF: the file keeps one kind of line end.
TEST_F(CommissionHandoverTest, ARecordWithCrlfLineEndsGoesOnWithThem) {
    // The last line is left open on purpose; the loop adds either CRLF or nothing to it.
    const QByteArray begun =
        "row,name,address,time,link,gateway,netmask,clock_address,ntp_server,"
        "second_correction_us,sync_period_s,dcf_timeout_s,time_zone_h,day_time,night_time,"
        "time_display_s,date_display_s,result,detail\r\n"
        "1,Floor 1,127.0.6.1,2026-12-25T13:40:05Z,udp 127.0.0.60:80,,,,,,,,,,,,,ok,";
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray()}) {
        SCOPED_TRACE(end.isEmpty() ? "no final line end" : "CRLF at the end");
        // New simulated clocks for each pass, because those of the pass before have moved to their
        // rows' addresses. Two are enough: row 1 is already in the record.
        Sim clocks(Fresh(2), kSimPassword);
        ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
        // Overwrites the record the pass before completed; otherwise the second pass would start
        // with all three rows done.
        File("site.record.csv", begun + end);
        // Asked before the run touches the record, so row 1 must be read even when its line has no
        // end.
        const CliResult status = Quiet({"--status"});
        EXPECT_TRUE(status.out.contains("1 of 3 rows done, 2 remaining")) << Show(status);
        const CliResult r = Commission(clocks.Port());
        EXPECT_EQ(r.exit, 0) << Show(r);
        EXPECT_TRUE(r.err.contains("3 of 3 rows done (1 by an earlier run)")) << Show(r);
        const QByteArray text = RecordText();
        EXPECT_TRUE(text.endsWith("\r\n")) << text.toStdString();
        // One for the header and one for each of the three rows. Had row 2 been appended straight
        // to the open line of row 1, there would be only three.
        EXPECT_EQ(text.count("\r\n"), 4) << text.toStdString();
        // The same count as for CRLF proves that no line ends in a bare line feed.
        EXPECT_EQ(text.count('\n'), 4) << text.toStdString();
        EXPECT_TRUE(text.contains("\r\n3,Floor 3,127.0.6.3,")) << text.toStdString();
    }
}

TEST_F(CommissionHandoverTest, TheSummaryListsTheRowsNotOk) {
    Sim clocks(Fresh(3), kSimPassword);
    ASSERT_TRUE(clocks.Ready()) << clocks.Output().toStdString();
    // Something answers at row 2's address already.
    Sim there({"--address", "127.0.6.2", "--port", QString::number(clocks.Port())});
    ASSERT_TRUE(there.Ready()) << there.Output().toStdString();
    const CliResult r = Commission(clocks.Port());
    // The clash ends the run: row 1 is done, and row 3 is not begun although unused clocks remain
    // at the factory address.
    EXPECT_EQ(r.exit, 1) << Show(r);
    // The text stops after "0:0", so any elapsed time up to 0:09 matches.
    EXPECT_TRUE(r.err.contains("row 2 of 3, 0:0")) << Show(r);
    // One string across the line break: the clash must be the last entry of the list, directly
    // before the closing line. Row 3, never started, is therefore not listed after it.
    EXPECT_TRUE(
        r.err.contains("not ok: row 2, Floor 2 \u2192 127.0.6.2: clash\n"
                       "ntpclock-cli: stopped: 1 of 3 rows done"))
        << Show(r);
}

// The first Ctrl-C (or SIGTERM, SIGHUP) is answered at once, while the run waits for a clock that
// does not come, and the end names what stopped it.
TEST_F(CommissionHandoverTest, TheFirstStopIsAcknowledgedAndNamed) {
    const struct {
        int signal;
        const char* named;
    } cases[] = {{SIGINT, "Ctrl-C"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // Started directly, since the test needs the process id to send each of the three signals
        // while the command is still running.
        QProcess cli;
        cli.setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NTPCLOCK_PASSWORD", kPassword);
        cli.setProcessEnvironment(env);
        // Nothing in this test answers at port 9, so the run stays waiting until it is stopped.
        cli.start(NTPCLOCK_CLI_PATH, Args({"--yes", "--from", QStringLiteral("%1:9").arg(kFactory),
                                           "--local-port", "0", "--timeout", "200"}));
        ASSERT_TRUE(cli.waitForStarted());
        QByteArray err;
        const QDeadlineTimer deadline(15000);
        // The output may arrive in pieces, so it is gathered until the whole phrase is there. The
        // signal goes out only then: sent during start-up, it could end the process before the run
        // had begun to wait.
        while (!err.contains("waiting for a new clock") && !deadline.hasExpired()) {
            cli.waitForReadyRead(50);
            err += cli.readAllStandardError();
        }
        ASSERT_TRUE(err.contains("waiting for a new clock")) << err.toStdString();
        kill(static_cast<pid_t>(cli.processId()), c.signal);
        ASSERT_TRUE(cli.waitForFinished(15000));
        err += cli.readAllStandardError();
        // The same code for all three signals; only the text tells them apart.
        EXPECT_EQ(cli.exitCode(), 130) << err.toStdString();
        EXPECT_TRUE(err.contains("interrupted: no row starts after the one under way"))
            << err.toStdString();
        EXPECT_TRUE(err.contains(QByteArray("stopped by ") + c.named + ": 0 of 3 rows done"))
            << err.toStdString();
    }
}

// A record of an earlier run: Floor 1 done (with another time zone than the plan now gives),
// Floor 2 blocked by a clash, Floor 3 not tried.
const QByteArray kEarlierRecord =
    "row,name,address,time,link,gateway,netmask,clock_address,ntp_server,second_correction_us,"
    "sync_period_s,dcf_timeout_s,time_zone_h,day_time,night_time,time_display_s,date_display_s,"
    "result,detail\n"
    "1,Floor 1,127.0.6.1,2026-12-25T13:40:05+03:00,udp 127.0.0.60:80,127.0.0.1,255.255.0.0,"
    "127.0.6.1,,,600,,1,,,,,ok,\n"
    "2,Floor 2,127.0.6.2,2026-12-25T13:41:05+03:00,udp 127.0.0.60:80,,,,,,,,,,,,,clash,"
    "something answers at 127.0.6.2:80 already\n";

// No clock, no password: --status, --dry-run and --check send nothing and ask nothing.
TEST_F(CommissionHandoverTest, StatusDryRunAndCheckSayWhereEachRowStands) {
    File("site.record.csv", kEarlierRecord);
    const CliResult status = Quiet({"--status"});
    ASSERT_EQ(status.exit, 0) << Show(status);
    const QStringList said = status.out.split('\n', Qt::SkipEmptyParts);
    // Each entry is the start of a line, not all of it. The next row is the first one not done,
    // blocked or not: here row 2, ahead of the untried row 3.
    const QStringList expected = {
        "row 1, Floor 1 \u2192 127.0.6.1: done (ok, 2026-12-25T13:40:05+03:00)",
        "row 2, Floor 2 \u2192 127.0.6.2: blocked (clash, 2026-12-25T13:41:05+03:00, something "
        "answers at 127.0.6.2:80 already); commission --redo \"Floor 2\"",
        "row 3, Floor 3 \u2192 127.0.6.3: remaining",
        "1 of 3 rows done, 1 remaining, 1 blocked; next: row 2, Floor 2 \u2192 127.0.6.2; record " +
            record_,
    };
    // Must stop the test on a mismatch, as the loop indexes expected by the size of said.
    ASSERT_EQ(said.size(), expected.size()) << Show(status);
    for (int i = 0; i < said.size(); ++i)
        EXPECT_TRUE(said[i].startsWith(expected[i])) << said[i].toStdString();

    const CliResult dry = Quiet({"--dry-run"});
    ASSERT_EQ(dry.exit, 0) << Show(dry);
    // These are the values the plan and profile give now, not those recorded: time_zone_h is 3
    // here, although the record of Floor 1 says 1.
    EXPECT_TRUE(
        dry.out.contains("row 1, Floor 1 \u2192 127.0.6.1 (done: skipped): "
                         "gateway=127.0.0.1 netmask=255.255.0.0 clock_address=127.0.6.1 "
                         "sync_period_s=600 time_zone_h=3\n"))
        << Show(dry);
    EXPECT_TRUE(
        dry.out.contains("row 3, Floor 3 \u2192 127.0.6.3: gateway=127.0.0.1 "
                         "netmask=255.255.0.0 clock_address=127.0.6.3 sync_period_s=600 "
                         "time_zone_h=1\n"))
        << Show(dry);

    // The same as JSON lines, one object a row and a summary object.
    const auto jsonLines = [](const CliResult& r) {
        // A line that is not valid JSON still adds an empty object, so it shows up in the value
        // checks and not in the count.
        QList<QJsonObject> objects;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
            objects << QJsonDocument::fromJson(line.toUtf8()).object();
        return objects;
    };
    const QList<QJsonObject> statusJson = jsonLines(Quiet({"--status", "--json"}));
    ASSERT_EQ(statusJson.size(), 4);
    // A row never tried has no last result; reading a missing member gives an empty string, hence
    // the "" for the third row.
    const struct {
        const char* state;
        bool next;
        const char* last;
    } rows[] = {{"done", false, "ok"}, {"blocked", true, "clash"}, {"remaining", false, ""}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(statusJson[i].value("row").toInt(), i + 1);
        EXPECT_EQ(statusJson[i].value("address").toString(),
                  QStringLiteral("127.0.6.%1").arg(i + 1));
        EXPECT_EQ(statusJson[i].value("state").toString(), rows[i].state);
        EXPECT_EQ(statusJson[i].value("next").toBool(), rows[i].next);
        EXPECT_EQ(statusJson[i].value("last").toObject().value("result").toString(), rows[i].last);
    }
    // Compared as a whole, so an added or missing member fails too. "next" is the row number, 2,
    // not an index.
    EXPECT_EQ(statusJson[3].value("summary").toObject(), QJsonObject({{"rows", 3},
                                                                      {"done", 1},
                                                                      {"remaining", 1},
                                                                      {"blocked", 1},
                                                                      {"next", 2},
                                                                      {"record", record_}}));
    const QList<QJsonObject> dryJson = jsonLines(Quiet({"--dry-run", "--json"}));
    ASSERT_EQ(dryJson.size(), 4);
    EXPECT_EQ(dryJson[0].value("skipped").toBool(), true);
    EXPECT_EQ(dryJson[2].value("name").toString(), "Floor 3");
    EXPECT_EQ(dryJson[2].value("skipped").toBool(), false);
    // The sync period and time zone must be JSON numbers; "600" as a string would not be equal.
    EXPECT_EQ(dryJson[2].value("parameters").toObject(),
              QJsonObject({{"gateway", "127.0.0.1"},
                           {"netmask", "255.255.0.0"},
                           {"clock_address", "127.0.6.3"},
                           {"sync_period_s", 600},
                           {"time_zone_h", 1}}));
    // Only the done row is skipped. The blocked row 2 counts among those a run would try.
    EXPECT_EQ(dryJson[3].value("summary").toObject(),
              QJsonObject({{"rows", 3}, {"skipped", 1}, {"sent", 0}}));

    // The plan changed since Floor 1 was done; a profile that leaves the netmask to the clocks.
    profile_ = File("bare.json", R"({"gateway": "127.0.0.1"})");
    // Both findings below are warnings on standard error; the exit code stays 0.
    const CliResult check = Quiet({"--check"});
    EXPECT_EQ(check.exit, 0) << Show(check);
    EXPECT_TRUE(check.out.contains("3 rows, no problem; record: 1 done")) << Show(check);
    EXPECT_TRUE(
        check.err.contains("line 2: the plan changed since 'Floor 1' was done "
                           "(2026-12-25T13:40:05+03:00): time_zone_h: clock 1, plan 3"))
        << Show(check);
    EXPECT_TRUE(check.err.contains("line 4: clock_address 127.0.6.3 with the clock's own netmask"))
        << Show(check);

    // As strict as a run: a record that gives Floor 1 another address than the plan now does,
    // an address of this computer, and the factory address.
    plan_ = File("site.csv", "name,clock_address\nFloor 1,127.0.6.9\n");
    for (const char* command : {"--check", "--status", "--dry-run"}) {
        const CliResult r = Quiet({command});
        // A changed time zone was only a warning, but a changed address for a recorded row is an
        // error for all three commands.
        EXPECT_EQ(r.exit, 2) << command << Show(r);
        EXPECT_TRUE(r.err.contains("'Floor 1' was commissioned at 127.0.6.1")) << Show(r);
    }
    // Without the record, only the addresses in the plan itself are left to refuse.
    QFile::remove(record_);
    for (const char* address : {"127.0.0.1", kFactory}) {
        plan_ = File("site.csv",
                     QByteArray("name,clock_address\nFloor 1,127.0.6.1\nB,") + address + "\n");
        const CliResult r = Quiet({"--check", "--from", kFactory});
        EXPECT_EQ(r.exit, 2) << Show(r);
        // The text ends at "is" because the reason differs between the two addresses.
        EXPECT_TRUE(r.err.contains(QStringLiteral("line 3: clock_address %1 is ").arg(address)))
            << Show(r);
    }
}

}  // namespace
