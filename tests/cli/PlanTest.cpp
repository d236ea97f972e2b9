// The commissioning plan and record, and the judging of a write by its read-back: no sockets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/Plan.h"
#include "fleet/Record.h"
#include "fleet/Targets.h"
#include "fleet/WriteAll.h"

namespace {

using namespace fleet;

// A key that names no parameter makes value() throw, so a misspelt key fails the test instead of
// indexing a wrong slot.
std::size_t Index(const char* key) {
    return FindParameter(key).value();
}

// Builds a set from text, through the same ParseValue for each key. Parameters not listed stay
// unset, which is different from zero: time_zone_h "0" counts as a value, a missing time_zone_h
// does not.
ParameterSet Values(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    ParameterSet set;
    for (const auto& [key, text] : pairs) set.values[Index(key)] = ParseValue(Index(key), text);
    return set;
}

std::vector<std::string> Problems(const Plan& plan) {
    std::vector<std::string> out;
    for (const PlanProblem& p : plan.problems)
        out.push_back(std::to_string(p.line) + ": " + p.text);
    return out;
}

TEST(Plan, RowsWithTheirOwnValuesOverTheProfile) {
    // A spreadsheet's export: byte order mark, CRLF, quotes around a name with a comma, a blank
    // line, an empty cell (the profile's value applies).
    const std::string text =
        "\xEF\xBB\xBFname, clock_address ,gateway,sync_period_s\r\n"
        "\"Floor 3, east\",10.1.3.12,10.1.3.1,600\r\n"
        "\r\n"
        "Floor 3 west,10.1.3.13,,\r\n"
        "\"Hall \"\"A\"\"\",10.1.3.14,10.1.3.254,7200";
    // The profile supplies the netmask, for which the text has no column, and the gateway for the
    // row that leaves its cell empty. Without them the network checks would have nothing to work
    // on for those cells.
    const Plan plan =
        ReadPlan(text, Values({{"netmask", "255.255.255.0"}, {"gateway", "10.1.3.1"}}));
    ASSERT_TRUE(plan.problems.empty()) << testing::PrintToString(Problems(plan));
    ASSERT_EQ(plan.rows.size(), 3u);
    EXPECT_EQ(plan.rows[0].name, "Floor 3, east");
    EXPECT_EQ(plan.rows[0].line, 2u);
    EXPECT_EQ(FormatIpv4(plan.rows[0].Address()), "10.1.3.12");
    EXPECT_EQ(plan.rows[0].values.values[Index("sync_period_s")], 600);
    EXPECT_EQ(plan.rows[1].number, 2u);
    EXPECT_EQ(plan.rows[1].line, 4u);
    // The profile's values are not copied into the row. A row holds just its own cells, so code
    // that needs the full settings must lay them over the profile.
    EXPECT_EQ(plan.rows[1].values.Count(), 1u);  // its address only
    EXPECT_EQ(plan.rows[2].name, "Hall \"A\"");
    // Addresses are kept in the same number type as the other parameters, hence the cast back to
    // 32 bits before formatting.
    EXPECT_EQ(FormatIpv4(static_cast<std::uint32_t>(*plan.rows[2].values.values[Index("gateway")])),
              "10.1.3.254");

    // Semicolons, as spreadsheets of many locales write.
    const Plan semi = ReadPlan("name;clock_address;time_zone_h\nA;10.0.0.5;-3\n", {});
    ASSERT_TRUE(semi.problems.empty()) << testing::PrintToString(Problems(semi));
    EXPECT_EQ(semi.rows[0].values.values[Index("time_zone_h")], -3);
}

TEST(Plan, EveryProblemIsNamedWithItsLine) {
    // Each faulty row breaks one rule and is otherwise valid, so it must yield exactly one
    // problem. The number at the end of each line is the line the problem has to name.
    const std::string text =
        "name,clock_address,netmask,gateway,sync_period_s\n"  // 1
        "A,10.1.3.12,255.255.255.0,10.1.3.1,600\n"            // 2
        "B,10.1.3.12,255.255.255.0,10.1.3.1,600\n"            // 3 address again
        "A,10.1.3.13,255.255.255.0,10.1.3.1,600\n"            // 4 name again
        "C,10.1.3.0,255.255.255.0,10.1.3.1,600\n"             // 5 network address
        "D,10.1.3.255,255.255.255.0,10.1.3.1,600\n"           // 6 broadcast address
        "E,10.1.3.20,255.0.255.0,10.1.3.1,600\n"              // 7 not contiguous
        "F,10.1.3.21,255.255.255.0,10.1.4.1,600\n"            // 8 gateway outside
        "G,10.1.3.22,255.255.255.0,10.1.3.1,30\n"             // 9 out of range
        "H,10.1.3.23,255.255.255.0,10.1.3.1\n"                // 10 a field short
        ",10.1.3.24,255.255.255.0,10.1.3.1,600\n"             // 11 no name
        "I,,255.255.255.0,10.1.3.1,600\n"                     // 12 no address
        "J,10.1.3.300,255.255.255.0,10.1.3.1,600\n"           // 13 not an address
        "\"K,10.1.3.25,255.255.255.0,10.1.3.1,600\n"          // 14 quote not closed
        "L,192.168.0.60,255.255.255.0,192.168.0.1,600\n"      // 15 the factory address
        "M,10.1.3.26,255.255.255.0,10.1.3.26,600\n";          // 16 gateway is the clock
    const Plan plan = ReadPlan(text, {}, *ParseIpv4("192.168.0.60"));
    const std::vector<std::string> expected = {
        "3: clock_address 10.1.3.12 is on line 2 as well",
        "4: name 'A' is on line 2 as well",
        "5: clock_address 10.1.3.0 is the network address of 10.1.3.0/24",
        "6: clock_address 10.1.3.255 is the broadcast address of 10.1.3.0/24",
        "7: netmask 255.0.255.0 is not contiguous (its ones must come first, as in 255.255.255.0)",
        "8: gateway 10.1.4.1 lies outside the clock's subnet 10.1.3.0/24",
        "9: sync_period_s: '30' is not allowed (60 to 43200)",
        "10: 4 fields, the header has 5",
        "11: the name is empty",
        "12: clock_address is empty",
        "13: clock_address: '10.1.3.300' is not allowed (an IPv4 address, octets 0-255)",
        "14: a quote does not close on its line",
        "15: clock_address 192.168.0.60 is the factory address the new clocks answer at",
        "16: gateway 10.1.3.26 is the clock's own address",
    };
    EXPECT_EQ(Problems(plan), expected);

    // The header: an unknown column and a missing one, and a profile's gateway outside the
    // subnet of a row.
    const Plan header = ReadPlan("name,colour,name\nA,red,B\n", {});
    // Three problems, all on the header: with unusable columns, the row beneath adds none of its
    // own. The assertion also guards the indexing below.
    ASSERT_EQ(header.problems.size(), 3u) << testing::PrintToString(Problems(header));
    EXPECT_EQ(header.problems[0].line, 1u);
    EXPECT_TRUE(
        header.problems[0].text.starts_with("unknown column 'colour' (the columns are name, "
                                            "gateway, netmask, clock_address"))
        << header.problems[0].text;
    EXPECT_EQ(header.problems[1].text, "column 'name' appears twice");
    EXPECT_EQ(header.problems[2].text, "the header has no 'clock_address' column");
    const Plan profile = ReadPlan("name,clock_address\nA,10.2.0.5\n",
                                  Values({{"netmask", "255.255.0.0"}, {"gateway", "10.1.0.1"}}));
    EXPECT_EQ(Problems(profile),
              std::vector<std::string>{
                  "2: gateway 10.1.0.1 lies outside the clock's subnet 10.2.0.0/16"});
    EXPECT_EQ(Problems(ReadPlan("", {})),
              std::vector<std::string>{"0: empty: a plan has a header line and one row a clock"});
    EXPECT_EQ(Problems(ReadPlan("name,clock_address\n", {})),
              std::vector<std::string>{"0: no row under the header: nothing to commission"});
}

TEST(Plan, NetworkChecksOfOneClock) {
    struct Case {
        const char* address;
        const char* mask;
        const char* gateway;
        const char* problem;  // "" for none
    } cases[] = {
        {"10.0.0.5", "255.255.255.0", "10.0.0.1", ""},
        {"10.0.0.5", "255.255.255.252", "10.0.0.6", ""},
        {"10.0.0.4", "255.255.255.252", "10.0.0.5",
         "clock_address 10.0.0.4 is the network address of 10.0.0.4/30"},
        {"10.0.0.7", "255.255.255.252", "10.0.0.5",
         "clock_address 10.0.0.7 is the broadcast address of 10.0.0.4/30"},
        {"10.0.0.5", "255.255.255.255", "10.0.0.5", "gateway 10.0.0.5 is the clock's own address"},
        {"10.0.0.5", "0.0.0.0", "10.0.0.1", "netmask 0.0.0.0 leaves the clock no network"},
        {"10.0.0.5", "255.255.254.255", "10.0.0.1",
         "netmask 255.255.254.255 is not contiguous (its ones must come first, as in "
         "255.255.255.0)"},
        {"0.1.2.3", "255.0.0.0", "0.1.2.1",
         "clock_address 0.1.2.3 is not an address a clock can take"},
        {"224.0.0.9", "255.255.255.0", "224.0.0.1",
         "clock_address 224.0.0.9 is not an address a clock can take"},
        {"172.16.5.9", "255.240.0.0", "172.31.255.254", ""},
        {"172.16.5.9", "255.240.0.0", "172.32.0.1",
         "gateway 172.32.0.1 lies outside the clock's subnet 172.16.0.0/12"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> problems = NetworkProblems(
            Values({{"clock_address", c.address}, {"netmask", c.mask}, {"gateway", c.gateway}}));
        EXPECT_EQ(problems.empty() ? std::string() : problems.front(), c.problem) << c.address;
        // One fault gives one message: a bad mask, for example, must not also bring up a gateway
        // outside the subnet that the mask fails to define.
        EXPECT_LE(problems.size(), 1u) << c.address;
    }
}

// A name with a comma and quotes has to survive the quoting, and an entry without values has to
// come back without them.
TEST(Record, LinesReadBackAsWritten) {
    RecordEntry ok;
    ok.row = 3;
    ok.name = "Floor 3, \"east\"";
    ok.address = "10.1.3.12";
    ok.time = "2026-12-25T13:40:05Z";
    ok.link = "udp 192.168.0.60:80";
    ok.values = Values({{"clock_address", "10.1.3.12"},
                        {"gateway", "10.1.3.1"},
                        {"netmask", "255.255.255.0"},
                        {"ntp_server", "10.1.0.2"},
                        {"second_correction_us", "-7"},
                        {"sync_period_s", "600"},
                        {"dcf_timeout_s", "900"},
                        {"time_zone_h", "3"},
                        {"day_time", "07:00:00"},
                        {"night_time", "22:00:00"},
                        {"time_display_s", "20"},
                        {"date_display_s", "4"}});
    ok.result = ResultKind::Ok;
    // A copy of the good entry, then stripped of its values: a clash writes nothing, so there are
    // no settings to record.
    RecordEntry clash = ok;
    clash.row = 4;
    clash.values.reset();
    clash.result = ResultKind::Clash;
    clash.detail = "something answers at 10.1.3.13:80 already; nothing written";
    // The last line ends in CRLF, as after an edit in another program; the reader must not leave
    // the carriage return in the detail, which is compared below.
    const std::string text =
        RecordHeader() + "\n" + RecordLine(ok) + "\n" + RecordLine(clash) + "\r\n";
    EXPECT_TRUE(text.starts_with("row,name,address,time,link,gateway,netmask,clock_address,"));
    const std::vector<RecordEntry> back = ReadRecord(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, ok.name);
    EXPECT_EQ(back[0].values, ok.values);
    EXPECT_TRUE(back[0].Done());
    EXPECT_EQ(back[1].row, 4u);
    // Empty value cells read back as no set at all, not as a set with nothing in it.
    EXPECT_FALSE(back[1].values.has_value());
    EXPECT_EQ(back[1].detail, clash.detail);
    EXPECT_FALSE(back[1].Done());
    // Empty text is a record with no entries, while a foreign header or a malformed row throws, so
    // that a wrong file is not taken for an empty record.
    EXPECT_TRUE(ReadRecord("").empty());
    EXPECT_THROW(ReadRecord("name,clock_address\nA,10.0.0.1\n"), ValueError);
    EXPECT_THROW(ReadRecord(RecordHeader() + "\nx,1,2\n"), ValueError);
}

// A successful read that found these values; it serves both as the read before the write and as
// the read-back.
Judgement Read(const ParameterSet& values) {
    return {Outcome::Ok, "read-all", values};
}

TEST(WriteResult, OkOnlyWhenTheReadBackHoldsWhatWasMeant) {
    // The two sets differ in sync_period_s alone, 3600 against 600. The equal time zone shows that
    // only real differences are listed.
    const ParameterSet held = Values({{"sync_period_s", "3600"}, {"time_zone_h", "0"}});
    const ParameterSet meant = Values({{"sync_period_s", "600"}, {"time_zone_h", "0"}});
    const Judgement taken{Outcome::Ok, "write-all", std::nullopt};
    const Judgement lost{Outcome::NoAnswer, "write-all: no reply within 500 ms", std::nullopt};
    const Judgement wrong{Outcome::WrongPassword, "the clock refused the write password", {}};

    // In order: the read before the write, the write, the read-back, the values meant, and where
    // the read-back was made. The steps below change one part at a time, so each case builds on
    // the one before it.
    WriteSteps s{Read(held), taken, Read(meant), meant, ""};
    TargetResult r = WriteResult("t", s);
    EXPECT_TRUE(r.Succeeded()) << r.detail;

    // The reply lost, the clock holds it all the same: ok.
    s.write = lost;
    EXPECT_TRUE(WriteResult("t", s).Succeeded());
    // A lost reply leaves open whether the clock took the values, so reading back is worthwhile. A
    // refused password settles the matter without it.
    EXPECT_TRUE(ReadBackAfter(lost));
    EXPECT_FALSE(ReadBackAfter(wrong));

    // The read-back shows what the clock held before: each parameter named.
    s.write = taken;
    // The write was acknowledged, yet the clock still reports 3600 where 600 was meant: the
    // read-back outweighs the acknowledgement.
    s.readBack = Read(held);
    s.readBackAt = "10.0.0.9:80";
    r = WriteResult("t", s);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(std::string(ResultName(r.kind)), "differ");
    ASSERT_EQ(r.differences.size(), 1u);
    EXPECT_EQ(r.differences[0].parameter, Index("sync_period_s"));
    EXPECT_EQ(r.differences[0].clock, 3600);
    EXPECT_EQ(r.differences[0].expected, 600);
    EXPECT_EQ(r.detail, "1 differ in the read-back at 10.0.0.9:80");

    // No read-back: the write's own outcome.
    s.readBack.reset();
    EXPECT_EQ(WriteResult("t", s).detail, "written, not read back");
    s.write = wrong;
    EXPECT_EQ(WriteResult("t", s).kind, ResultKind::WrongPassword);

    // The read before writing failed: nothing was written.
    s.read = {Outcome::NoAnswer, "read-all: no reply within 500 ms", std::nullopt};
    // A failed first read ends the sequence, so there is neither a write nor a read-back to judge,
    // and the result takes its kind from the read.
    s.write.reset();
    r = WriteResult("t", s);
    EXPECT_EQ(r.kind, ResultKind::NoAnswer);
    EXPECT_EQ(r.detail, "read before writing: read-all: no reply within 500 ms; nothing written");
}

// The order lists parameter indexes. When the address changes, index 2 moves behind 11 and the
// others keep their order, so the remaining values are written before the clock's address changes.
TEST(WriteResult, SerialOrderPutsANewAddressLast) {
    const std::vector<std::size_t> window = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(SerialWriteOrder(false), window);
    const std::vector<std::size_t> moved = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2};
    EXPECT_EQ(SerialWriteOrder(true), moved);
}

}  // namespace
