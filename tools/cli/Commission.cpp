// commission: new clocks brought one after another from the factory address to a plan's rows.

#include "fleet/Commission.h"

#include <QDir>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <memory>

#include "Commands.h"
#include "Output.h"
#include "Session.h"
#include "fleet/Profile.h"
#include "fleet/Record.h"
#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/SerialRunner.h"
#include "fleet/Targets.h"
#include "fleet/Text.h"
#include "platform/Console.h"
#include "platform/WindowsConsole.h"

namespace cli {

namespace {

using fleet::RowText;

// One line on stdout, as a console shows it (UTF-16 to a Windows console).
void Say(const std::string& line) {
    // Control characters in the line are escaped first and the newline added after, so that one is
    // not escaped and a row's text cannot break the output into extra lines.
    platform::WriteText(stdout, fleet::EscapedControls(line) + "\n");
    // A stdout that goes to a pipe or a file is normally buffered in blocks; without the flush a
    // row's outcome could appear long after the stderr messages about it.
    std::fflush(stdout);
}

// The operator at the console: messages on stderr, each row's outcome on stdout (a JSON line
// with --json, its line then on stderr), Enter for each clock unless --yes.
class ConsoleOperator final : public fleet::CommissionOperator {
  public:
    // Only a reference is kept, so the config must outlive the operator, and its commission
    // options must be set: Automatic reads them without a check.
    explicit ConsoleOperator(const fleet::Config& c) : c_(c) {}

    void Note(const std::string& line) override { PrintToStderr(line); }

    // With --json the readable line moves to stderr, so that a program reading the rows' outcomes
    // from stdout gets JSON objects alone.
    void RowEnded(const fleet::RecordEntry& entry, const std::string& line) override {
        if (c_.json) {
            PrintJsonLine(fleet::RecordToJson(entry));
            PrintToStderr(line);
        } else {
            Say(line);
        }
    }

    // Built up from parts that may be absent: row 3 of 10 with 2 done earlier begins "row 3 of 10
    // (2 done earlier), "; with none done earlier the brackets go, and without an estimate the
    // line ends at the elapsed time.
    void Progress(const fleet::CommissionProgress& p) override {
        std::string line = "row " + std::to_string(p.row) + " of " + std::to_string(p.total);
        if (p.earlier) line += " (" + std::to_string(p.earlier) + " done earlier)";
        line += ", " + fleet::MinutesText(p.elapsed) + " elapsed";
        if (p.left) line += ", about " + fleet::MinutesText(*p.left) + " left";
        PrintToStderr(line);
    }

    bool Automatic() const override { return c_.commission->yes; }

    fleet::OperatorAnswer WaitForClock(const fleet::PlanRow& row,
                                       const fleet::CommissionProgress&) override {
        PrintToStderr(RowText(row) + ": connect the clock and press Enter");
        // End of input leaves the switch and gives NoMoreInput, apart from both Ready and Stop: a
        // closed stdin must not count as a clock connected, or an unattended run would go on by
        // itself.
        switch (platform::WaitForEnter()) {
            case platform::ConsoleInput::Enter:
                return fleet::OperatorAnswer::Ready;
            case platform::ConsoleInput::Stop:
                return fleet::OperatorAnswer::Stop;
            case platform::ConsoleInput::End:
                break;
        }
        return fleet::OperatorAnswer::NoMoreInput;
    }

    // The rows that are not ok come first, one to a line, so the count is the last thing on the
    // screen. With 5 done of 8, 2 of them earlier, it reads "5 of 8 rows done (2 by an earlier
    // run)" and then the record's path.
    void Summary(const fleet::CommissionSummary& s) override {
        std::string line = std::to_string(s.done) + " of " + std::to_string(s.total) + " rows done";
        if (s.earlier) line += " (" + std::to_string(s.earlier) + " by an earlier run)";
        line += "; record " + QDir::toNativeSeparators(s.recordPath).toStdString();
        for (const std::string& row : s.notOk) PrintToStderr("not ok: " + row);
        // stoppedBy is tested by its first character: an empty string means that nothing stopped
        // the run from outside, and the pointer itself must not be null. Such a stop takes
        // precedence over rowStopped, which only puts "stopped: " before the line.
        if (*s.stoppedBy) {
            PrintToStderr(std::string("stopped by ") + s.stoppedBy + ": " + line);
        } else {
            PrintToStderr(std::string(s.rowStopped ? "stopped: " : "") + line);
        }
    }

  private:
    const fleet::Config& c_;
};

// The rows' states by the record; a record that contradicts the plan stops the command as it
// stops a run.
std::vector<fleet::RowStatus> States(const fleet::CommissionOptions& k) {
    // The ValueError is turned into a UsageError that names the record file, as the original
    // message need not say which file it is about. Status, DryRun and Check all get their states
    // through here and so fail alike.
    try {
        return fleet::RowStates(k.plan, k.record);
    } catch (const fleet::ValueError& e) {
        throw fleet::UsageError("record " + k.recordPath.toStdString() + ": " + e.what());
    }
}

// A row as the JSON lines of --status and --dry-run begin it.
QJsonObject RowJson(const fleet::PlanRow& row) {
    return {{"row", static_cast<qint64>(row.number)},
            {"name", QString::fromStdString(row.name)},
            {"address", QString::fromStdString(fleet::FormatIpv4(row.Address()))}};
}

// --status: each row's final state by the record, and the row a run does next; with --json one
// object a row, then a summary object.
int Status(const fleet::Config& c) {
    const fleet::CommissionOptions& k = *c.commission;
    const std::vector<fleet::RowStatus> states = States(k);
    // Indexed by the numeric value of RowState, so its values must stay within 0 to 2; a further
    // state needs a larger array and a place in both summaries.
    std::size_t counts[3] = {0, 0, 0};
    const fleet::PlanRow* next = nullptr;
    for (std::size_t r = 0; r < states.size(); ++r) {
        const fleet::RowStatus& st = states[r];
        // States and rows are matched by position: states[r] must belong to plan.rows[r], here and
        // in the loops of DryRun and Check.
        const fleet::PlanRow& row = k.plan.rows[r];
        ++counts[static_cast<int>(st.state)];
        // The first row in plan order that is not Done, so a Blocked row counts too. Once next is
        // set, no later row can take its place.
        const bool isNext = !next && st.state != fleet::RowState::Done;
        if (isNext) next = &row;
        if (c.json) {
            QJsonObject o = RowJson(row);
            o.insert("state", QString::fromLatin1(fleet::RowStateName(st.state)));
            o.insert("next", isNext);
            if (st.last) o.insert("last", fleet::RecordToJson(*st.last));
            PrintJsonLine(o);
            continue;
        }
        std::string line = RowText(row) + ": " + fleet::RowStateName(st.state);
        if (st.last) {
            line += " (" + std::string(fleet::ResultName(st.last->result)) + ", " + st.last->time;
            if (!st.last->detail.empty()) line += ", " + st.last->detail;
            line += ")";
        }
        if (st.state == fleet::RowState::Blocked)
            line += "; commission --redo \"" + row.name + "\" if the clock there is this row's";
        Say(line);
    }
    using fleet::RowState;
    const QString record = QDir::toNativeSeparators(k.recordPath);
    if (c.json) {
        QJsonObject summary{{"rows", static_cast<qint64>(states.size())},
                            {"done", static_cast<qint64>(counts[int(RowState::Done)])},
                            {"remaining", static_cast<qint64>(counts[int(RowState::Remaining)])},
                            {"blocked", static_cast<qint64>(counts[int(RowState::Blocked)])},
                            {"record", record}};
        // The key is left out when every row is Done, so a reader must allow for its absence.
        if (next) summary.insert("next", static_cast<qint64>(next->number));
        PrintJsonLine({{"summary", summary}});
        return fleet::kExitOk;
    }
    std::string summary = std::to_string(counts[int(RowState::Done)]) + " of " +
                          std::to_string(states.size()) + " rows done, " +
                          std::to_string(counts[int(RowState::Remaining)]) + " remaining, " +
                          std::to_string(counts[int(RowState::Blocked)]) + " blocked";
    // With 7 done, 2 remaining and 1 blocked of 10, the line starts "7 of 10 rows done, 2
    // remaining, 1 blocked". next is null only if every row is Done, or the plan has none.
    summary += next ? "; next: " + RowText(*next) : "; nothing left to do";
    Say(summary + "; record " + record.toStdString());
    return fleet::kExitOk;
}

// --dry-run: each row's values as a run writes them, over what the clock holds; with --json one
// object a row, then a summary object.
int DryRun(const fleet::Config& c) {
    const fleet::CommissionOptions& k = *c.commission;
    const std::vector<fleet::RowStatus> states = States(k);
    std::size_t skipped = 0;
    for (std::size_t r = 0; r < states.size(); ++r) {
        const fleet::PlanRow& row = k.plan.rows[r];
        // The row's values together with those common to the run; a parameter that neither gives
        // stays unset and is left out of the line below.
        const fleet::ParameterSet values = row.values.Over(c.values);
        const bool done = states[r].state == fleet::RowState::Done;
        // Rows already done are counted but still listed with their values, so the output covers
        // the whole plan.
        skipped += done ? 1 : 0;
        if (c.json) {
            QJsonObject o = RowJson(row);
            o.insert("skipped", done);
            o.insert("parameters", fleet::ParametersToJson(values));
            PrintJsonLine(o);
            continue;
        }
        std::string line = RowText(row);
        if (done) line += " (done: skipped)";
        line += ":";
        for (std::size_t i = 0; i < fleet::kParameterCount; ++i) {
            if (values.values[i]) {
                line += std::string(" ") + fleet::kParameters[i].key + '=' +
                        fleet::FormatValue(i, *values.values[i]);
            }
        }
        Say(line);
    }
    if (c.json) {
        PrintJsonLine({{"summary", QJsonObject{{"rows", static_cast<qint64>(states.size())},
                                               {"skipped", static_cast<qint64>(skipped)},
                                               {"sent", 0}}}});
        return fleet::kExitOk;
    }
    Say("the other parameters as each clock holds them; nothing sent");
    return fleet::kExitOk;
}

// --check: the plan as a run takes it, its addresses, and the record against it.
int Check(const fleet::Config& c) {
    const fleet::CommissionOptions& k = *c.commission;
    const std::string plan = "plan " + k.planPath.toStdString();
    // 0 stands for no factory address to compare with: on a serial link there is none, and a host
    // that is not a plain IPv4 address, such as a name, is not looked up.
    const std::uint32_t factory = c.Serial() ? 0 : fleet::ParseIpv4(k.factory.host).value_or(0);
    const std::vector<fleet::PlanProblem> problems = fleet::AddressProblems(k.plan, factory);
    for (const fleet::PlanProblem& p : problems)
        PrintToStderr(plan + " line " + std::to_string(p.line) + ": " + p.text);
    // All the problems are printed before the command gives up, so a plan can be corrected in one
    // go. The record is read only after this point.
    if (!problems.empty()) {
        PrintToStderr(plan + ": " + std::to_string(problems.size()) +
                      (problems.size() == 1 ? " problem" : " problems") + ", nothing sent");
        return fleet::kExitUsage;
    }
    const std::vector<fleet::RowStatus> states = States(k);
    // A clock keeps the gateway and netmask that neither the profile nor its row gives: its new
    // address must fit the ones it has.
    std::size_t done = 0;
    // What this loop finds are warnings: they go to stderr and leave the exit status at success.
    for (std::size_t r = 0; r < states.size(); ++r) {
        const fleet::PlanRow& row = k.plan.rows[r];
        const std::string at = plan + " line " + std::to_string(row.line) + ": ";
        const fleet::ParameterSet meant = row.values.Over(c.values);
        std::string kept;
        for (const std::size_t i : {fleet::kGatewayIndex, fleet::kMaskIndex}) {
            // With both unset, kept holds the two keys joined by " and "; with one unset, that key
            // alone; with neither, it stays empty and no warning is given.
            if (!meant.values[i])
                kept += std::string(kept.empty() ? "" : " and ") + fleet::kParameters[i].key;
        }
        if (!kept.empty()) {
            PrintToStderr("warning: " + at + "clock_address " + fleet::FormatIpv4(row.Address()) +
                          " with the clock's own " + kept +
                          " (neither the profile nor the row gives it): they may not fit it");
        }
        const fleet::RowStatus& st = states[r];
        if (st.state != fleet::RowState::Done) continue;
        ++done;
        // A done row can be compared with the plan only if its last record entry carries the
        // values.
        if (!st.last || !st.last->values) continue;
        // DifferencesLine takes a TargetResult, so one is filled with just the differences and the
        // name for the expected side, here the plan.
        fleet::TargetResult changed;
        changed.differences = fleet::Compare(*st.last->values, meant);
        changed.expectedName = "plan";
        if (changed.differences.empty()) continue;
        PrintToStderr("warning: " + at + "the plan changed since '" + row.name + "' was done (" +
                      st.last->time + "): " + fleet::DifferencesLine(changed) +
                      "; commission --redo \"" + row.name + "\" writes it again");
    }
    std::string line = "plan " + QDir::toNativeSeparators(k.planPath).toStdString() + ": " +
                       std::to_string(k.plan.rows.size()) + " rows, no problem";
    // With an empty record the count is left out rather than shown as 0 done.
    if (!k.record.empty()) line += "; record: " + std::to_string(done) + " done";
    Say(line);
    return fleet::kExitOk;
}

}  // namespace

// The three modes that only report return before a Session is made, so they bind no port and open
// no serial line. If several are set, status goes before dryRun, and dryRun before check.
int RunCommission(const fleet::Config& c) {
    const fleet::CommissionOptions& k = *c.commission;
    if (k.status) return Status(c);
    if (k.dryRun) return DryRun(c);
    if (k.check) return Check(c);
    Session s(c);
    s.Prepare();
    PrintToStderr("record: " + QDir::toNativeSeparators(k.recordPath).toStdString());
    s.BindLocalPort(": the requests go out from another port");
    // Stays null on a network link, and the run is then handed a null pointer. Declared after the
    // session, whose trace and secrets it is given, so it is destroyed first.
    std::unique_ptr<fleet::SerialRunner> serial;
    if (c.Serial()) {
        serial = std::make_unique<fleet::SerialRunner>(s.trace, s.secrets);
        std::string error;
        if (!serial->Open(*c.serial, error)) throw RunFailed(error);
    }
    SignalStop stop;
    // c is const, so the tool's version is set in a copy. The operator refers to that copy, which
    // must therefore be declared before it.
    fleet::Config run = c;
    run.commission->toolVersion = NTPCLOCK_VERSION;
    ConsoleOperator op(run);
    const int exit = fleet::RunCommission(run, s.Transport(), serial.get(), s.password, stop, op);
    fleet::SecretStore::Get().Wipe();
    return exit;
}

}  // namespace cli
