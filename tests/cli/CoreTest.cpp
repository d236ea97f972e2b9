// The tool's core without sockets: values and their payloads, targets and ranges, profiles, and
// the command line with its guardrails.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>

#include "Options.h"
#include "fleet/Parameters.h"
#include "fleet/Profile.h"
#include "fleet/Report.h"
#include "fleet/SerialDevice.h"
#include "fleet/Targets.h"
#include "fleet/Text.h"

namespace {

using namespace fleet;
using namespace cli;

// Turns a parameter's key into the index that ParseValue, FormatValue, Payload and kParameters
// work with. The result is taken with value() and no check, so the keys in the tables below must
// be ones FindParameter knows.
std::size_t Index(const char* key) {
    return FindParameter(key).value();
}

// One row of the table below. A null payload turns the row into a refusal, and shown is then not
// looked at, so both are null in such rows.
struct ValueCase {
    const char* key;
    const char* text;
    const char* payload;  // nullptr: refused
    const char* shown;
};

class Values : public testing::TestWithParam<ValueCase> {};

// Takes one of two paths by the row's payload. A refused text must raise a ValueError with a
// helpful message; an accepted one is followed from text to value, then to its payload and its
// shown form, and back to the value.
TEST_P(Values, ParseCheckAndEncode) {
    const ValueCase& c = GetParam();
    const std::size_t i = Index(c.key);
    if (!c.payload) {
        // FAIL() records the failure and returns from the test without throwing, so the catch
        // below does not hide a value that was wrongly taken. An exception of another type is not
        // caught here and fails the test as well.
        try {
            ParseValue(i, c.text);
            FAIL() << c.key << " took " << c.text;
        } catch (const ValueError& e) {
            // The message names the parameter and what is allowed.
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
            // The wording is taken from the parameter table itself, so a change of the allowed
            // text there needs no change here.
            EXPECT_NE(std::string(e.what()).find(kParameters[i].allowed), std::string::npos);
        }
        // An accepted row goes on below; a refused one must leave here, as its payload and shown
        // are null and cannot be compared.
        return;
    }
    const Value v = ParseValue(i, c.text);
    EXPECT_EQ(Payload(i, v), c.payload);
    EXPECT_EQ(FormatValue(i, v), c.shown);
    // What is shown must be valid input with the same meaning, even where it differs from what was
    // typed: 0:01:05 is shown as 00:01:05, and +99 as 99.
    EXPECT_EQ(ParseValue(i, FormatValue(i, v)), v);
}

// The rows sit on both sides of the limits: a sync period of 60 is taken and 59 refused, a date
// display of 99 taken and 100 refused, a correction of +99 taken and -100 refused. Signed values
// carry their sign in the payload even when it is not typed, and zero counts as positive: 0 gives
// +00. A number must be plain digits, so 1e3 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Values,
    testing::Values(ValueCase{"gateway", "192.168.0.1", "192168000001", "192.168.0.1"},
                    ValueCase{"ntp_server", "51.145.123.29", "051145123029", "51.145.123.29"},
                    ValueCase{"netmask", "255.255.255.0", "255255255000", "255.255.255.0"},
                    ValueCase{"gateway", "192.168.0.256", nullptr, nullptr},
                    ValueCase{"gateway", "192.168.0", nullptr, nullptr},
                    ValueCase{"clock_address", "1.2.3.4.5", nullptr, nullptr},
                    ValueCase{"gateway", "a.b.c.d", nullptr, nullptr},
                    ValueCase{"second_correction_us", "-7", "-07", "-7"},
                    ValueCase{"second_correction_us", "0", "+00", "0"},
                    ValueCase{"second_correction_us", "+99", "+99", "99"},
                    ValueCase{"second_correction_us", "-100", nullptr, nullptr},
                    ValueCase{"time_zone_h", "5", "+05", "5"},
                    ValueCase{"time_zone_h", "-12", "-12", "-12"},
                    ValueCase{"time_zone_h", "13", nullptr, nullptr},
                    ValueCase{"sync_period_s", "3600", "03600", "3600"},
                    ValueCase{"sync_period_s", "60", "00060", "60"},
                    ValueCase{"sync_period_s", "59", nullptr, nullptr},
                    ValueCase{"dcf_timeout_s", "43201", nullptr, nullptr},
                    ValueCase{"dcf_timeout_s", "1e3", nullptr, nullptr},
                    ValueCase{"day_time", "08:00:00", "28800", "08:00:00"},
                    ValueCase{"night_time", "23:59:59", "86399", "23:59:59"},
                    ValueCase{"night_time", "0:01:05", "00065", "00:01:05"},
                    ValueCase{"day_time", "24:00:00", nullptr, nullptr},
                    ValueCase{"day_time", "12:60:00", nullptr, nullptr},
                    ValueCase{"day_time", "12:00", nullptr, nullptr},
                    ValueCase{"time_display_s", "25", "025", "25"},
                    ValueCase{"date_display_s", "99", "099", "99"},
                    ValueCase{"date_display_s", "100", nullptr, nullptr}));

TEST(Targets, HostsPortsFilesAndRanges) {
    // Without a port in the text, the second argument is the port; with one, as in the next line,
    // the text wins. Blanks around a target are dropped.
    EXPECT_EQ(ParseTarget("clock1", 80), (Target{"clock1", 80}));
    EXPECT_EQ(ParseTarget(" 10.0.0.5:8080 ", 80), (Target{"10.0.0.5", 8080}));
    // Ports 0 and 65536 lie just outside the range 1 to 65535. A blank is refused inside a host,
    // though it is accepted around one.
    for (const char* bad : {"host:0", "host:65536", "host:x", ":80", "", "a b"}) {
        EXPECT_THROW(ParseTarget(bad, 80), TargetError) << bad;
    }
    // As typed, and as an editor on Windows saves it (a UTF-8 byte-order mark first), the first
    // line a comment or a host.
    for (const char* text : {"# floor 1\n127.0.0.1:81\n\n  127.0.0.2 # hall\r\n",
                             "\xEF\xBB\xBF# floor 1\r\n127.0.0.1:81\r\n127.0.0.2\r\n",
                             "\xEF\xBB\xBF"
                             "127.0.0.1:81 # floor 1\n127.0.0.2\n"}) {
        // The text is escaped for the trace so that a failure shows which of the three it was,
        // with the byte-order mark and the line ends readable.
        SCOPED_TRACE(EscapedControls(text));
        // Blank lines, comments after a host and carriage returns leave no trace in the result.
        // The default of 90 goes only to the host without a port; the first keeps its 81.
        EXPECT_EQ(ParseHostsText(text, 90),
                  (std::vector<Target>{{"127.0.0.1", 81}, {"127.0.0.2", 90}}));
    }
    try {
        // The first line is good, so the message has to count lines from 1 and name the one at
        // fault, not just the text.
        ParseHostsText("127.0.0.1\nbad:port\n", 80);
        FAIL();
    } catch (const TargetError& e) {
        EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
    // Any address of the block may stand before the slash; its host bits are dropped. The network
    // address .0 and the broadcast address .255 are left out, so a /24 runs from .1 to .254.
    const AddressRange block = ParseRange("192.168.0.77/24");
    EXPECT_EQ(FormatIpv4(block.first), "192.168.0.1");
    EXPECT_EQ(FormatIpv4(block.last), "192.168.0.254");
    const AddressRange span = ParseRange("127.0.1.1-127.0.4.232");
    EXPECT_EQ(span.Size(), 1000u);
    // A /32 is a single address, and nothing is left out of it as in a /24.
    EXPECT_EQ(ParseRange("127.0.0.5/32").Size(), 1u);
    // In order: the ends the wrong way round, one address with neither a dash nor a prefix, a
    // prefix above 32, and ends that are no addresses.
    for (const char* bad : {"127.0.0.9-127.0.0.1", "127.0.0.1", "1.2.3.4/33", "x-y"}) {
        EXPECT_THROW(ParseRange(bad), TargetError) << bad;
    }
}

TEST(Messages, ControlCharactersOfTheInputStayOnOneLine) {
    EXPECT_THROW(ParseTarget("clock\x01", 80), TargetError);
    // In a hosts file # starts a comment, so it cannot be part of a host's name.
    EXPECT_THROW(ParseTarget("clock#2", 80), TargetError);
    // Runs a parse and returns the text of its exception. When nothing is thrown it returns
    // "accepted", which holds none of the fragments looked for below, so a parse that wrongly
    // succeeds fails there with a clear text.
    const auto message = [](auto&& parse) {
        try {
            parse();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // The tab lies inside the entry, not at its edge, so it is not trimmed away but reaches the
    // message, where it must appear as \x09.
    const std::string hosts = message([] { ParseHostsText("10.0.0.5\n10.0.0.6\tbad:port\n", 80); });
    EXPECT_NE(hosts.find("line 2: '10.0.0.6\\x09bad:port'"), std::string::npos) << hosts;
    const std::string value = message([] { ParseValue(Index("sync_period_s"), "36\n00"); });
    EXPECT_NE(value.find("'36\\x0A00'"), std::string::npos) << value;
    // In this raw string \n is two characters, a JSON escape. The line break appears only when the
    // JSON is decoded, so the escaping must be applied to the decoded key.
    const std::string key = message([] { ProfileFromJson(R"({"time\nzone": 3})"); });
    EXPECT_NE(key.find("'time\\x0Azone'"), std::string::npos) << key;
    // Finding the escaped form is not enough: the raw character must not appear elsewhere in the
    // same message.
    for (const std::string& m : {hosts, value, key}) {
        EXPECT_EQ(m.find_first_of("\t\n\r"), std::string::npos) << m;
    }
}

// Bytes from a clock or the user reach the terminal escaped: C0 and C1 controls (single bytes
// and in UTF-8), DEL and bytes that are no UTF-8; letters of any script stay as they are.
TEST(Messages, ControlBytesOfAnyKindAreEscaped) {
    // The csi literal is split because a hex escape in C++ takes in every hex digit after it, and
    // 31 would join \x9b. U+00A0, written C2 A0, is the first character after the C1 controls and
    // stays. The cut case holds two of the three bytes of the euro sign; C0 AF spells a slash in
    // more bytes than allowed, and ED A0 80 is half of a surrogate pair. None of these is valid
    // UTF-8, so each of their bytes is escaped.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain 1.2.3.4", "plain 1.2.3.4"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {"csi \xc2\x9b"
         "31m",
         "csi \\xC2\\x9B31m"},
        {"bare \x9b", "bare \\x9B"},
        {"del \x7f", "del \\x7F"},
        {"\xd0\x9d\xd0\xa2\xd0\x9f", "\xd0\x9d\xd0\xa2\xd0\x9f"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapedControls(c.text), c.shown) << c.text;
}

// QJsonDocument keeps the last of two equal keys; a profile with one twice is refused by name.
TEST(Profiles, DuplicateKeysAreFound) {
    const struct {
        const char* json;
        const char* key;  // nullptr: none twice
    } cases[] = {
        {R"({"a": 1, "b": 2})", nullptr},
        {R"({"a": 1, "b": {"a": 2}})", nullptr},
        {R"([{"a": 1}, {"a": 2}])", nullptr},
        {R"({"a": "b", "b": 1})", nullptr},
        {R"({"a": ["a", "a"], "c": 1})", nullptr},
        {R"({"a": 1, "a": 2})", "a"},
        {R"({"p": {"x": 1, "y": {"z": 1}, "x": 2}})", "x"},
        {R"({"time_zone_h": 1, "time_zone\u005fh": 2})", "time_zone_h"},
        {R"({"k\"q": 1, "k\"q": 2})", "k\"q"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> found = DuplicateKey(c.json);
        if (c.key) {
            // An empty optional is unequal to any string, so this one comparison also covers a
            // duplicate that was not found.
            EXPECT_EQ(found, std::string(c.key)) << c.json;
        } else {
            EXPECT_FALSE(found) << c.json << ": " << found.value_or("");
        }
    }
}

// Repeated targets are taken once, at their first place, whether they repeat in the file, with
// the default port spelt out, or on the command line.
TEST(CommandLine, RepeatsAreLeftOutInOrder) {
    QTemporaryDir dir;
    QFile f(dir.filePath("hosts.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("10.0.0.2\n10.0.0.1:81\n10.0.0.2:80\n# 10.0.0.9\n10.0.0.3\n10.0.0.1:81\n10.0.0.1\n");
    // The file must be closed before the command line is parsed, as the text may still be in
    // QFile's buffer until then.
    f.close();
    const Config c =
        ParseCommandLine({"read", "--host", "10.0.0.3", "--hosts", f.fileName(), "--host", "x"});
    std::vector<std::string> names;
    for (const Target& t : c.targets) names.push_back(t.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"10.0.0.3:80", "x:80", "10.0.0.2:80", "10.0.0.1:81",
                                               "10.0.0.1:80"}));
}

// --only-failed takes the targets of an earlier result that did not end ok, from --json or from
// --json-lines with its summary line.
TEST(CommandLine, OnlyFailedTakesWhatDidNotEndOk) {
    const QByteArray array = R"([{"target": "10.0.0.1:80", "result": "ok"},
        {"target": "10.0.0.2:80", "result": "no_answer"},
        {"target": "10.0.0.3:8080", "result": "not_started"}])";
    const QByteArray lines =
        "{\"target\": \"10.0.0.2:80\", \"result\": \"unknown\"}\n"
        "{\"target\": \"10.0.0.1:80\", \"result\": \"ok\"}\n"
        "{\"summary\": {\"targets\": 2}}\n";
    // Any result other than ok is taken, also not_started, and the order and ports of the earlier
    // run are kept.
    const std::vector<Target> fromArray = FailedTargets(array, 80);
    ASSERT_EQ(fromArray.size(), 2u);
    EXPECT_EQ(fromArray[0].Name(), "10.0.0.2:80");
    EXPECT_EQ(fromArray[1].Name(), "10.0.0.3:8080");
    // The summary line has no target and is passed over, while the result without a target further
    // down is refused.
    const std::vector<Target> fromLines = FailedTargets(lines, 80);
    ASSERT_EQ(fromLines.size(), 1u);
    EXPECT_EQ(fromLines[0].Name(), "10.0.0.2:80");
    EXPECT_THROW(FailedTargets(R"([{"result": "ok"}])", 80), UsageError);
    EXPECT_THROW(FailedTargets("no json\n", 80), UsageError);
}

TEST(Profiles, RoundTripAndRefusals) {
    ParameterSet set;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        set.values[i] =
            ParseValue(i, FormatValue(i, kParameters[i].low + (i < 4 ? 0x0A000001 : 0)));
    }
    const QByteArray bare = QJsonDocument(ParametersToJson(set)).toJson();
    EXPECT_EQ(ProfileFromJson(bare), set);
    // What `read --json` writes for one target is a profile too.
    TargetResult r;
    r.target = "127.0.0.1:80";
    r.kind = ResultKind::Ok;
    r.values = set;
    // WriteJson writes to a FILE, so its output goes through a temporary one. The position after
    // writing is the length of the text and has to be read before the rewind.
    std::FILE* file = std::tmpfile();
    WriteJson(file, {r});
    QByteArray written(static_cast<qsizetype>(std::ftell(file)), '\0');
    std::rewind(file);
    // Cut to the number of bytes really read, so that a short read shows as broken JSON and not as
    // trailing zero bytes.
    written.resize(static_cast<qsizetype>(std::fread(written.data(), 1, written.size(), file)));
    std::fclose(file);
    EXPECT_EQ(ProfileFromJson(written), set);
    EXPECT_EQ(ProfileFromJson("\xEF\xBB\xBF" + bare), set);  // saved by an editor on Windows

    // A password is refused at any depth: at the top, among the parameters, and in a part that
    // holds no parameters. The others are a key without its unit, a value below its range, two
    // values of the wrong type, two profiles at once, an empty profile and a text that is no JSON.
    const char* refused[] = {
        R"({"sync_period_s": 3600, "password": "x"})",
        R"({"target": "a", "parameters": {"gateway": "1.2.3.4", "write_password": "x"}})",
        R"({"parameters": {"gateway": "1.2.3.4"}, "notes": [{"password": "x"}]})",
        R"({"sync_period": 3600})",
        R"({"sync_period_s": 30})",
        R"({"sync_period_s": "soon"})",
        R"({"gateway": 5})",
        R"([{"gateway": "1.2.3.4"}, {"gateway": "1.2.3.5"}])",
        R"({})",
        R"(not json)",
    };
    for (const char* text : refused) EXPECT_THROW(ProfileFromJson(text), ValueError) << text;
}

// A command line and whether it is refused (any UsageError), with a fragment of the message.
struct LineCase {
    // Each DIR in an argument stands for the suite's temporary folder, whose path is not known
    // when the table is built.
    std::vector<const char*> args;
    const char* refusal;  // nullptr: accepted
};

// Runs one LineCase at a time. The files the lines refer to are written once for all cases into a
// folder they share, so a case must not change a file that another one reads.
class CommandLines : public testing::TestWithParam<LineCase> {
  protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        // A failed ASSERT in here leaves only the lambda, and the set-up goes on with the next
        // file. Leaving it also closes the file, so the text is on disk before a case reads it.
        const auto write = [](const char* name, const char* text) {
            QFile f(dir->filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        // All twelve parameters, the network ones included, for the cases about --network and
        // --allow-address.
        write("all.json",
              R"({"gateway":"10.0.0.1","netmask":"255.0.0.0","clock_address":"10.0.0.9",
                  "ntp_server":"10.0.0.2","second_correction_us":0,"sync_period_s":3600,
                  "dcf_timeout_s":43200,"time_zone_h":3,"day_time":"08:00:00",
                  "night_time":"19:00:00","time_display_s":25,"date_display_s":5})");
        // No network parameter, so this profile may go to several targets without --network.
        write("display.json", R"({"time_display_s": 10, "date_display_s": 3})");
        write("secret.json", R"({"time_display_s": 10, "password": "abc"})");
        // One address with two ports counts as two targets. It is also used as a result file that
        // holds no JSON.
        write("two.txt", "127.0.0.1:1000\n127.0.0.1:1001\n");
        write("twice.json", R"({"time_zone_h": 1, "date_display_s": 3, "time_zone_h": 2})");
        write("result.json", R"([{"target": "127.0.0.1:80", "result": "ok"},
                                 {"target": "127.0.0.2:80", "result": "no_answer"}])");
        // Larger than the bounds, without taking the room (sparse files).
        for (const auto& [name, size] : {std::pair{"huge.json", qint64{(1 << 20) + 1}},
                                         std::pair{"huge.txt", qint64{(32 << 20) + 1}}}) {
            // Each file is one byte over its bound: 1048577 bytes for a profile and 33554433 for a
            // hosts file.
            QFile f(dir->filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(size));
        }
    }
    // Deleting the QTemporaryDir also removes the folder with its files.
    static void TearDownTestSuite() { delete dir; }
    static QTemporaryDir* dir;
};
QTemporaryDir* CommandLines::dir = nullptr;

TEST_P(CommandLines, GuardrailsAndUsage) {
    QStringList args;
    for (const char* a : GetParam().args) {
        args << QString(a).replace("DIR", dir->path());
#ifdef _WIN32
        if (args.last() == "/dev/null") args.last() = "NUL";  // a device Windows always has
#endif
    }
    const char* refusal = GetParam().refusal;
    // Checks both directions: an accepted line must have no refusal in its row, and a refused one
    // must have a fragment that its message contains. Only UsageError counts as a refusal; any
    // other exception fails the case.
    try {
        const Config c = ParseCommandLine(args);
        EXPECT_EQ(refusal, nullptr) << args.join(' ').toStdString();
    } catch (const UsageError& e) {
        // This has to stop the case when the row expects no refusal, as the search in the next
        // line cannot take a null pointer.
        ASSERT_NE(refusal, nullptr) << args.join(' ').toStdString() << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
}

// A range of /20 has 4096 addresses and passes, while a /19 with 8192 needs --allow-large-range.
// The set-up writes no plan.csv, yet the commission case must be refused for its missing device.
// Lines that only ask for help are accepted without a target.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    testing::Values(
        LineCase{{"read", "--host", "127.0.0.1"}, nullptr}, LineCase{{"read"}, "no target"},
        LineCase{{"frobnicate", "--host", "h"}, "unknown command"},
        LineCase{{"write", "--host", "h", "--colour", "red"}, "colour"},
        LineCase{{"write", "--host", "h", "--sync-period", "30"}, "sync_period_s"},
        LineCase{{"write", "--host", "h", "--gateway", "300.1.1.1"}, "gateway"},
        LineCase{{"write", "--host", "h"}, "no parameter"},
        LineCase{{"read", "--hosts", "DIR/missing.txt"}, "missing.txt"},
        LineCase{{"read", "--host", "h:99999"}, "port"},
        LineCase{{"write", "--hosts", "DIR/two.txt", "--profile", "DIR/display.json"}, nullptr},
        LineCase{{"write", "--hosts", "DIR/two.txt", "--profile", "DIR/all.json"}, "--network"},
        LineCase{{"write", "--hosts", "DIR/two.txt", "--gateway", "10.0.0.1"}, "--network"},
        LineCase{{"write", "--hosts", "DIR/two.txt", "--profile", "DIR/all.json", "--network"},
                 nullptr},
        LineCase{{"write", "--hosts", "DIR/two.txt", "--profile", "DIR/all.json", "--network",
                  "--allow-address"},
                 "exactly one target"},
        LineCase{{"write", "--hosts", "DIR/two.txt", "--clock-address", "10.0.0.9", "--network"},
                 "exactly one target"},
        LineCase{{"write", "--host", "h", "--profile", "DIR/all.json", "--allow-address"}, nullptr},
        LineCase{{"write", "--host", "h", "--profile", "DIR/secret.json"}, "password"},
        LineCase{{"write", "--host", "h", "--profile", "DIR/nothing.json"}, "nothing.json"},
        LineCase{{"verify", "--host", "h"}, "verify needs"},
        LineCase{{"read", "--host", "h", "--gateway", "1.2.3.4"}, "belong to write and verify"},
        LineCase{{"scan", "--range", "10.0.0.0/20"}, nullptr},
        LineCase{{"scan", "--range", "10.0.0.0/19"}, "--allow-large-range"},
        LineCase{{"scan", "--range", "10.0.0.0/19", "--allow-large-range"}, nullptr},
        LineCase{{"scan", "--host", "h", "--range", "10.0.0.0/24"}, "scan takes --range"},
        LineCase{{"read", "--serial", "/dev/null", "--parity", "often"}, "--parity"},
        LineCase{{"read", "--serial", "/dev/null", "--host", "h"}, "not both"},
        LineCase{{"read", "--serial", "DIR/no-such-tty"}, "no-such-tty: no such device"},
        LineCase{{"commission", "--serial", "DIR/no-such-tty", "--plan", "DIR/plan.csv"},
                 "no-such-tty: no such device"},
        LineCase{{"read", "--host", "h", "--parallel", "0"}, "--parallel"},
        // set-defaults gives every clock the same factory address.
        LineCase{{"set-defaults", "--hosts", "DIR/two.txt"}, "needs --network"},
        LineCase{{"set-defaults", "--hosts", "DIR/two.txt", "--network"}, nullptr},
        LineCase{{"set-defaults", "--host", "h"}, nullptr},
        LineCase{{"read", "--hosts", "DIR/two.txt", "--network"}, "--network belongs"},
        // The clock takes a password change over the LAN only.
        LineCase{{"passwd", "--serial", "/dev/null"}, "LAN only"},
        LineCase{{"write", "--host", "h", "--profile", "DIR/twice.json"}, "'time_zone_h' twice"},
        LineCase{{"write", "--host", "h", "--profile", "DIR/huge.json"}, "larger than 1 MB"},
        LineCase{{"read", "--hosts", "DIR/huge.txt"}, "larger than 32 MB"},
        LineCase{{"read", "--host", "h", "--hosts-out", "DIR/out.txt"}, "belongs to scan"},
        LineCase{{"scan", "--range", "10.0.0.0/24", "--hosts-out", "DIR/out.txt"}, nullptr},
        LineCase{{"read", "--host", "h", "--json", "--json-lines"}, "not both"},
        LineCase{{"read", "--only-failed", "DIR/result.json"}, nullptr},
        LineCase{{"read", "--only-failed", "DIR/two.txt"}, "--only-failed: line 1"},
        LineCase{{"help", "frobnicate"}, "unknown command"}, LineCase{{"help", "write"}, nullptr},
        LineCase{{"write", "--help"}, nullptr}, LineCase{{"-V"}, nullptr}));

// A serial device is a path on Linux and a device name on Windows (no file there).
TEST(CommandLine, SerialDevicesAreTheSystemsDevices) {
    struct Row {
        const char* name;
        bool exists;
    };
#ifdef _WIN32
    const Row rows[] = {{"NUL", true},      {"\\\\.\\NUL", true}, {"COM250", false},   {"", false},
                        {"C:\\NUL", false}, {"\\\\.\\", false},   {"/dev/null", false}};
#else
    const Row rows[] = {{"/dev/null", true}, {"/dev/no-such-tty", false}, {"", false}};
#endif
    // The name is printed on a failure, as the rows differ in little else. An empty name stands in
    // the table of either system and is never a device.
    for (const Row& row : rows) EXPECT_EQ(SerialDeviceExists(row.name), row.exists) << row.name;
}

TEST(CommandLine, ProfileAddressIsLeftOutWithoutPermission) {
    QTemporaryDir dir;
    QFile f(dir.filePath("p.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"clock_address": "10.0.0.9", "time_zone_h": 2})");
    f.close();
    const Config c = ParseCommandLine({"write", "--host", "h", "--profile", f.fileName()});
    // Only the address is dropped; the time zone from the same profile stays, which makes the
    // count 1.
    EXPECT_FALSE(c.values.values[kClockAddressIndex]);
    EXPECT_EQ(c.values.Count(), 1u);
    // Leaving the address out is not silent: the parsed command line carries one note.
    ASSERT_EQ(c.notes.size(), 1u);
    const Config allowed =
        ParseCommandLine({"write", "--host", "h", "--profile", f.fileName(), "--allow-address"});
    EXPECT_TRUE(allowed.values.values[kClockAddressIndex]);
    // Several targets, even with --network: the profile's address is never written.
    const Config several = ParseCommandLine(
        {"write", "--host", "h1", "--host", "h2", "--profile", f.fileName(), "--network"});
    EXPECT_FALSE(several.values.values[kClockAddressIndex]);
    EXPECT_EQ(several.values.Count(), 1u);
}

TEST(Report, SummaryCountsEveryKindAndTheExitStatusFollows) {
    // One result of each kind, in the order in which the summary is expected to name them.
    std::vector<TargetResult> results(5);
    const ResultKind kinds[] = {ResultKind::Ok, ResultKind::Differ, ResultKind::WrongPassword,
                                ResultKind::NoAnswer, ResultKind::BadReply};
    for (std::size_t i = 0; i < results.size(); ++i) results[i].kind = kinds[i];
    EXPECT_EQ(Summary(CommandKind::Verify, results, 5),
              "1 succeeded, 1 differ, 1 wrong password, 1 no answer, 1 bad reply");
    // One success among the five does not make the run a success.
    EXPECT_EQ(ExitStatus(CommandKind::Verify, results), kExitFailed);
    // Keeps the first result only, the one that is Ok.
    results.resize(1);
    EXPECT_EQ(ExitStatus(CommandKind::Read, results), kExitOk);
}

TEST(Help, ListsEveryCommandWithAnExample) {
    const std::string help = HelpText();
    // The blanks around each name keep longer words from counting. The first check looks for the
    // command in the list, the second for an example that can be typed.
    for (const char* command : {"read", "write", "verify", "set-defaults", "passwd", "scan"}) {
        EXPECT_NE(help.find(std::string("  ") + command + " "), std::string::npos) << command;
        EXPECT_NE(help.find(std::string("ntpclock-cli ") + command + " "), std::string::npos);
    }
    // Goes through the parameter table, so a parameter added there fails here until the help names
    // its option.
    for (const ParameterInfo& p : kParameters) {
        EXPECT_NE(help.find(std::string("--") + p.option), std::string::npos) << p.option;
    }
}

// Each command's help names its own options and not another's.
TEST(Help, EachCommandHasItsOwn) {
    // The words are searched as plain substrings, so "--host " ends in a blank: without it,
    // --hosts-out in the help of scan would count as --host. No such care is needed for
    // --password-file, as --new-password-file has only one dash before password.
    const struct {
        CommandKind command;
        std::vector<const char*> has, hasNot;
    } cases[] = {
        {CommandKind::Write,
         {"ntpclock-cli write", "--profile", "--allow-address", "--network", "--sync-period",
          "--password-file", "--dry-run"},
         {"--range", "--hosts-out", "--new-password-file"}},
        {CommandKind::Scan,
         {"ntpclock-cli scan --range", "--range", "--hosts-out", "--rate", "--allow-large-range"},
         {"--host ", "--profile", "--password-file", "--sync-period"}},
        {CommandKind::Passwd,
         {"--new-password-file", "--password-file", "--host "},
         {"--serial", "--profile", "--range"}},
        {CommandKind::Read,
         {"--serial", "--json-lines", "--only-failed"},
         {"--profile", "--volatile"}},
        {CommandKind::SetDefaults, {"--network", "--password-file"}, {"--profile", "--range"}},
    };
    for (const auto& c : cases) {
        const std::string help = HelpText(c.command);
        for (const char* word : c.has) EXPECT_NE(help.find(word), std::string::npos) << word;
        for (const char* word : c.hasNot) EXPECT_EQ(help.find(word), std::string::npos) << word;
    }
    // Help for one command can be asked for in two ways, with help before the command or --help
    // after it. Either sets helpFor; the scan line also shows that its --range is not demanded
    // then.
    const Config write = ParseCommandLine({"help", "write"});
    EXPECT_EQ(write.command, CommandKind::Help);
    EXPECT_EQ(write.helpFor, CommandKind::Write);
    EXPECT_EQ(ParseCommandLine({"scan", "--help"}).helpFor, CommandKind::Scan);
    // Without a command helpFor stays empty, which tells the general help from that of a command.
    EXPECT_FALSE(ParseCommandLine({"--help"}).helpFor);
    EXPECT_EQ(ParseCommandLine({"-V"}).command, CommandKind::Version);
}

}  // namespace
