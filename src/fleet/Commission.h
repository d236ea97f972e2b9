#pragma once
// Commissioning a building: for each row of the plan not yet done in the record, in order, wait
// for exactly one new clock at the factory address (or on the serial line), make sure nothing
// answers at the row's address yet (a clock there holding exactly the row's values is the row's,
// found in place), write the profile and the row's values with the clock's own address last, read
// the clock back at its new address, and append the outcome to the record, which the run holds
// for itself alone.

#include <QString>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/Plan.h"
#include "fleet/Record.h"
#include "fleet/Request.h"
#include "fleet/SerialRunner.h"
#include "fleet/Stop.h"
#include "fleet/UdpRunner.h"
#include "links/UdpTransport.h"

namespace fleet {

// Where a run stands as a row begins.
struct CommissionProgress {
    std::size_t row = 0;      // the row's number in the plan (1 for the first)
    std::size_t total = 0;    // the plan's rows
    std::size_t earlier = 0;  // rows an earlier run did
    std::chrono::seconds elapsed{0};
    // From the rows this run has tried so far; nothing before the first.
    std::optional<std::chrono::seconds> left;
};

// What the operator answers when asked to connect a row's clock.
enum class OperatorAnswer {
    Ready,        // connected: look for it
    Stop,         // stopped (Ctrl-C, the window's Stop): no row starts
    NoMoreInput,  // nobody can answer any more (the console's input ended)
};

// How a run ended.
struct CommissionSummary {
    std::size_t done = 0;     // rows done by the record now, this run's and earlier ones
    std::size_t total = 0;    // the plan's rows
    std::size_t earlier = 0;  // of done, those an earlier run did
    // The rows this run ended otherwise than ok, each as "row 3, name → address: result".
    std::vector<std::string> notOk;
    bool rowStopped = false;     // a row's outcome stopped the run before the end of the plan
    const char* stoppedBy = "";  // the stop that ended the run ("Ctrl-C", "SIGTERM"); "": none
    QString recordPath;
    int exit = 0;  // the run's exit status
};

// The person running the commissioning, as a console or a window serves them: the run tells
// and asks through it and knows nothing of how it is shown. Texts given are English lines as
// ntpclock-cli prints them; the values beside them are for any other view.
class CommissionOperator {
  public:
    virtual ~CommissionOperator() = default;
    // A message of the run: a clock that is not the one awaited, a stop acknowledged, a file
    // that cannot be written. A clock's bytes in it are not made safe yet.
    virtual void Note(const std::string& line) = 0;
    // A row ended and is recorded as entry; line: "row 3, name → address: result (detail)".
    virtual void RowEnded(const RecordEntry& entry, const std::string& line) = 0;
    // A row begins.
    virtual void Progress(const CommissionProgress& progress) = 0;
    // Whether the run goes on to look for each row's clock without asking (--yes).
    virtual bool Automatic() const = 0;
    // Asks the operator to connect the row's clock and waits for the answer; called only when
    // not Automatic(), and again when no new clock answered for a while.
    virtual OperatorAnswer WaitForClock(const PlanRow& row, const CommissionProgress& progress) = 0;
    // The run is over. Not called for a run that could not begin (the factory address, the plan's
    // addresses, the record held by another run or unreadable): a Note said why, and the exit
    // status is 2.
    virtual void Summary(const CommissionSummary& summary) = 0;
};

// The plan file's bytes as a run takes them (UTF-8, else Windows-1251: then cp1251 is set, and
// a new record is written so too), checked against the profile and the factory address (0: not
// checked). name: "plan PATH". Throws PlanProblems naming every problem by its line, then their
// count.
Plan PlanOfFile(const QByteArray& bytes, const std::string& name, const ParameterSet& profile,
                std::uint32_t factory, bool& cp1251);
// The record file's bytes read; name: "record PATH". Throws UsageError for a file that is not a
// record this tool wrote, naming the line.
std::vector<RecordEntry> RecordOfFile(const QByteArray& bytes, const std::string& name);
// The record a plan has unless another is named: the plan's name with .record.csv, beside it.
QString DefaultRecordPath(const QString& planPath);

// "1:05": minutes and seconds, as the progress shows elapsed and left time.
std::string MinutesText(std::chrono::seconds s);

// "row 3, Floor 3 → 10.1.3.3": a row as every message names it.
std::string RowText(const PlanRow& row);

// Runs the commissioning of c.commission; the exit status. serial: the open line with --serial,
// else nothing. transport: bound, for the LAN exchanges and the clash checks. stop: the first
// lets the row under way end and starts no other, the second ends its exchange at once. Every
// message, question and outcome goes through op.
int RunCommission(const Config& c, links::UdpTransport& transport, SerialRunner* serial,
                  std::string_view password, Stop& stop, CommissionOperator& op);

// The rows' addresses that no clock may take, as a run refuses them: the factory address (0: not
// known) and this computer's own. By the line of the row.
std::vector<PlanProblem> AddressProblems(const Plan& plan, std::uint32_t factory);

// Whether an address lies on a network of this computer (loopback included): a clock there is
// reached without a router.
bool OnLocalNetwork(std::uint32_t address);

}  // namespace fleet
