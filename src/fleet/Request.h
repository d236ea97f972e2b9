#pragma once
// What a run of the fleet is asked to do: the operation, its targets and values, the link and its
// pacing, and the guardrails' errors. Plain values (Qt Core; no sockets): the command line fills
// them, the runners read them.

#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fleet/Parameters.h"
#include "fleet/Plan.h"
#include "fleet/Record.h"
#include "fleet/Targets.h"
#include "protocol/Evaluation.h"
#include "protocol/ExchangeState.h"

namespace fleet {

enum class CommandKind {
    Read,
    Write,
    Verify,
    SetDefaults,
    Passwd,
    Scan,
    Commission,
    Help,
    Version
};

// A usage error: one line naming what was wrong; the program ends with status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A plan that cannot be carried out: one line per problem, each naming its line.
class PlanProblems : public UsageError {
  public:
    explicit PlanProblems(std::vector<std::string> lines)
        : UsageError(lines.empty() ? std::string() : lines.front()), lines(std::move(lines)) {}
    std::vector<std::string> lines;
};

struct SerialOptions {
    QString device;
    ntp::SerialLineSettings line{115200, 8, 0, 0, 0xFF};
};

struct CommissionOptions {
    QString planPath;
    QString recordPath;
    Target factory{"192.168.0.60", kDefaultPort};  // where the new clocks answer (--from)
    bool yes = false;         // go on as soon as a clock answers, without waiting for Enter
    bool check = false;       // only check the plan and the record
    bool status = false;      // only say each row's state by the record
    bool dryRun = false;      // only say each row's values
    bool planCp1251 = false;  // the plan is Windows-1251: so is a new record
    QString profilePath;      // --profile; empty: none
    std::string toolVersion;  // written in the record
    // --redo: the rows, by name, done again though the record shows them done.
    std::vector<std::string> redo;
    Plan plan;
    std::vector<RecordEntry> record;  // what the record held at the start
};

struct Config {
    CommandKind command = CommandKind::Help;
    std::vector<Target> targets;  // --host and --hosts, in order, without repeats
    std::optional<AddressRange> range;
    std::uint16_t port = kDefaultPort;  // of a scan, and of targets without one
    std::optional<SerialOptions> serial;
    ParameterSet values;  // write: what to write; verify: what to expect
    bool nonVolatile = true;
    bool verify = true;  // write: read back and compare
    bool json = false;
    bool trace = false;
    int timeoutMs = 500;
    int retries = 0;
    int parallel = 256;
    double rate = 0;  // sends per second; 0: as fast as the exchanges allow
    std::uint16_t localPort = ntp::kLocalUdpPort;
    QString passwordFile;
    QString newPasswordFile;
    std::optional<CommissionOptions> commission;
    bool dryRun = false;      // print the frames per target, send nothing
    bool jsonLines = false;   // one JSON object a line as targets finish, then a summary line
    bool failedOnly = false;  // table and JSON: only the targets that did not end ok
    QString hostsOut;         // scan: the clocks found, written as a hosts file
    std::optional<CommandKind> helpFor;  // help: of one command
    // --only-failed: every target of the earlier result ended ok; nothing to run again.
    bool nothingLeft = false;
    std::vector<std::string> notes;  // said on stderr before the run (a left-out parameter)

    bool Serial() const { return serial.has_value(); }
    std::size_t TargetCount() const;
    // Whether the frames need the current write password (writes over the LAN).
    bool NeedsPassword() const;
};

// The largest profile and hosts file (and earlier result of --only-failed) read: anything larger
// is not what the tool expects and is refused before it is read whole.
inline constexpr qint64 kProfileBound = 1 << 20;
inline constexpr qint64 kHostsBound = 32 << 20;
inline constexpr qint64 kResultBound = 256 << 20;

}  // namespace fleet
