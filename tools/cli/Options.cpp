/*
 * Turns the command line into a Config, or throws UsageError with the text to show, and writes the
 * help. Two tables, of commands and of options, feed both the parser and the help, and the
 * parameter options come from kParameters. ParseCommandLine settles help and version first, then
 * the command, then the run options, because the later steps need the command and the default
 * port. Targets are read before values, since what may be written depends on how many targets
 * there are. Commission branches off to readers of its own, and FailedTargets reads an earlier
 * run's output back in as targets.
 */
#include "Options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "fleet/Commission.h"
#include "fleet/Profile.h"
#include "fleet/SerialDevice.h"
#include "fleet/SerialRunner.h"
#include "fleet/Targets.h"
#include "fleet/Text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace cli {

using fleet::CommandKind;
using fleet::CommissionOptions;
using fleet::Config;
using fleet::EscapedControls;
using fleet::kClockAddressIndex;
using fleet::kGatewayIndex;
using fleet::kHostsBound;
using fleet::kMaskIndex;
using fleet::kParameterCount;
using fleet::kParameters;
using fleet::kPlanMaxBytes;
using fleet::kProfileBound;
using fleet::kResultBound;
using fleet::kScanLimit;
using fleet::ParameterInfo;
using fleet::ParameterSet;
using fleet::ParseHostsText;
using fleet::ParseIpv4;
using fleet::ParseRange;
using fleet::ParseTarget;
using fleet::ParseValue;
using fleet::Plan;
using fleet::ProfileFromJson;
using fleet::SerialDeviceExists;
using fleet::SerialOptions;
using fleet::Target;
using fleet::TargetError;
using fleet::UsageError;
using fleet::ValueError;

namespace {

// One command as the user types it, with the texts for its help. KnownCommand finds a row by name
// and HelpText by kind, so a new command needs a row here as well as a bit in the enumeration
// below.
struct CommandRow {
    const char* name;
    CommandKind kind;
    const char* summary;
    const char* example;
};

const CommandRow kCommands[] = {
    {"read", CommandKind::Read, "read the twelve parameters (needs no password)",
     "ntpclock-cli read --host 192.168.0.60"},
    {"write", CommandKind::Write,
     "write parameters given as options or from a profile (non-volatile unless --volatile); "
     "each clock is read, takes all twelve at once and is read back",
     "ntpclock-cli write --hosts building.txt --profile floor.json --network"},
    {"verify", CommandKind::Verify, "read and compare with a profile; exit status 0 on a match",
     "ntpclock-cli verify --hosts building.txt --profile floor.json"},
    {"set-defaults", CommandKind::SetDefaults, "the clock resets its network parameters",
     "ntpclock-cli set-defaults --host 192.168.0.60"},
    {"passwd", CommandKind::Passwd, "change the write password (asked twice, or from a file)",
     "ntpclock-cli passwd --host 192.168.0.60 --new-password-file new.txt"},
    {"scan", CommandKind::Scan, "find the clocks of an address range by asking each for read-all",
     "ntpclock-cli scan --range 192.168.0.0/24"},
    {"commission", CommandKind::Commission,
     "bring new clocks one after another from the factory address to a plan's rows",
     "ntpclock-cli commission --plan building.csv --profile site.json"},
};

// The commands an option belongs to, for the help of one command.
enum : unsigned {
    // Each bit is 1 shifted by the value of the command's kind, so a kind with the value 3 has the
    // bit 8. HelpText works out the same shift from the kind it is given, so the two must stay
    // alike.
    kRead = 1u << static_cast<unsigned>(CommandKind::Read),
    kWrite = 1u << static_cast<unsigned>(CommandKind::Write),
    kVerify = 1u << static_cast<unsigned>(CommandKind::Verify),
    kDefaults = 1u << static_cast<unsigned>(CommandKind::SetDefaults),
    kPasswd = 1u << static_cast<unsigned>(CommandKind::Passwd),
    kScan = 1u << static_cast<unsigned>(CommandKind::Scan),
    kCommission = 1u << static_cast<unsigned>(CommandKind::Commission),
    // The commands that act on named targets. Scan joins in kEvery, and commission is kept apart
    // because it takes its clocks from --from or --serial.
    kTargets = kRead | kWrite | kVerify | kDefaults | kPasswd,
    kEvery = kTargets | kScan,
    // What commission shares with the other commands: the link, the waits, the output.
    kWithCommission = kEvery | kCommission,
};

// One option for the parser and the help. The commands mask only chooses what the help shows: the
// parser accepts an option with whatever command it is given, and the refusals are written out in
// the Read and Refuse functions below. A new option tied to one command therefore needs a check
// there too.
struct OptionRow {
    const char* name;
    const char* shortName;  // or nullptr
    const char* value;      // the value's name, or nullptr for a switch
    const char* description;
    const char* byDefault;  // or nullptr
    unsigned commands;
};

const OptionRow kOptions[] = {
    {"help", "h", nullptr, "Show this help (after a command: that command's).", nullptr,
     kWithCommission},
    {"version", "V", nullptr, "Show the version.", nullptr, kWithCommission},
    {"host", nullptr, "HOST[:PORT]", "A clock at HOST[:PORT] (repeatable).", nullptr, kTargets},
    {"hosts", nullptr, "FILE",
     "Clocks from FILE (- reads standard input): one HOST[:PORT] a line, # comments.", nullptr,
     kTargets},
    {"only-failed", nullptr, "RESULT",
     "The targets that did not end ok in RESULT, an earlier --json or --json-lines output.",
     nullptr, kTargets},
    {"serial", nullptr, "DEVICE", "The clock on the serial line DEVICE.", nullptr,
     kRead | kWrite | kVerify | kDefaults | kCommission},
    {"baud", nullptr, "N", "Serial speed, 110 to 921600 bit/s (the device's own).", nullptr,
     kRead | kWrite | kVerify | kDefaults | kCommission},
    {"data-bits", nullptr, "N", "Serial data bits, 5 to 8 (the device's own).", nullptr,
     kRead | kWrite | kVerify | kDefaults | kCommission},
    {"parity", nullptr, "P", "Serial parity: none, odd, even, mark, space (the device's own).",
     nullptr, kRead | kWrite | kVerify | kDefaults | kCommission},
    {"stop-bits", nullptr, "N", "Serial stop bits: 1 or 2 (the device's own).", nullptr,
     kRead | kWrite | kVerify | kDefaults | kCommission},
    {"port", nullptr, "PORT", "UDP port of targets without one, and of a scan (80).", "80",
     kWithCommission},
    {"timeout", nullptr, "MS", "Wait at most MS for a reply (500).", "500", kWithCommission},
    {"retries", nullptr, "N", "Send a repeatable request again N times after no reply (0).", "0",
     kWithCommission},
    {"parallel", nullptr, "N",
     "At most N exchanges in flight (256); with --rate, as many as the rate keeps waiting.", "256",
     kEvery},
    {"rate", nullptr, "N", "At most N targets started per second (scan: 300; else no limit).",
     nullptr, kEvery},
    {"local-port", nullptr, "PORT", "Local UDP port; 0 takes any free one (6869).",
     ntp::kLocalUdpPortText.data(), kWithCommission},
    {"json", nullptr, nullptr,
     "Print the results as a JSON array (commission: one JSON object a row, then with --status or "
     "--dry-run a summary object).",
     nullptr, kWithCommission},
    {"json-lines", nullptr, nullptr,
     "Print one JSON object a line as each target ends, then a summary object.", nullptr, kEvery},
    {"failed-only", nullptr, nullptr,
     "Show only the targets that did not end ok (the summary counts all).", nullptr, kEvery},
    {"trace", nullptr, nullptr, "Print every frame sent and received on stderr (passwords masked).",
     nullptr, kWithCommission},
    {"dry-run", nullptr, nullptr,
     "Print the frames each target would get (passwords masked; the values a write leaves as "
     "the clock holds them, unknown until it is read, as '?') and send nothing; commission: "
     "each row's values.",
     nullptr, kWithCommission},
    {"volatile", nullptr, nullptr, "Write only until the clock is switched off.", nullptr,
     kWrite | kDefaults | kPasswd | kCommission},
    {"no-verify", nullptr, nullptr, "write: do not read the clocks back after writing.", nullptr,
     kWrite},
    {"profile", nullptr, "FILE", "write/verify/commission: the parameters from a JSON profile.",
     nullptr, kWrite | kVerify | kCommission},
    {"allow-address", nullptr, nullptr,
     "write: let a profile set the clock's own address (one target only).", nullptr, kWrite},
    {"network", nullptr, nullptr,
     "write: let gateway and netmask go to several targets; set-defaults: to several targets.",
     nullptr, kWrite | kDefaults},
    {"range", nullptr, "RANGE", "scan: A.B.C.D/N or FIRST-LAST.", nullptr, kScan},
    {"allow-large-range", nullptr, nullptr, "scan: allow a range of more than 4096 addresses.",
     nullptr, kScan},
    {"hosts-out", nullptr, "FILE", "scan: write the clocks found to FILE as a hosts file.", nullptr,
     kScan},
    {"plan", nullptr, "FILE", "commission: the plan, a CSV file with one row a clock.", nullptr,
     kCommission},
    {"record", nullptr, "FILE",
     "commission: the record of rows done (default: the plan's name + .record.csv).", nullptr,
     kCommission},
    {"from", nullptr, "HOST[:PORT]", "commission: where the new clocks answer (192.168.0.60:80).",
     nullptr, kCommission},
    {"yes", nullptr, nullptr,
     "commission: go on as soon as a clock answers, without waiting for Enter.", nullptr,
     kCommission},
    {"check", nullptr, nullptr,
     "commission: only check the plan and the record as a run would; nothing is sent.", nullptr,
     kCommission},
    {"status", nullptr, nullptr,
     "commission: each row's state by the record (done, remaining, blocked) and the next row; "
     "nothing is sent.",
     nullptr, kCommission},
    {"redo", nullptr, "NAME",
     "commission: do the row NAME again though the record shows it done (a clock replaced, or "
     "one at the row's address to be written again there); may be repeated.",
     nullptr, kCommission},
    {"password-file", nullptr, "FILE",
     "The current write password from the first line of FILE (ASCII or UTF-8 without a "
     "byte-order mark; on Linux mode 600, on Windows its access rights are not checked).",
     nullptr, kWrite | kDefaults | kPasswd | kCommission},
    {"new-password-file", nullptr, "FILE",
     "passwd: the new password from the first line of FILE (as --password-file).", nullptr,
     kPasswd},
};

constexpr int kMaxParallel = 4096;

// The command of that name; UsageError for a name that is none.
const CommandRow& KnownCommand(const QString& name) {
    // The match is exact and minds case, so "Read" is not a command, and an abbreviation is not
    // either.
    const auto row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const auto& r) { return name == QLatin1String(r.name); });
    if (row == std::end(kCommands)) {
        throw UsageError("unknown command '" + EscapedControls(name.toStdString()) +
                         "' (see --help)");
    }
    return *row;
}

// The option's value as a decimal number, both limits included. Text, an empty value and a number
// too large for int fail the conversion; the rest is held to the limits. Callers narrow the result
// and rely on that: --port 70000 is refused here, where a bare cast to 16 bits would make it 4464.
int Number(const QCommandLineParser& p, const char* name, int low, int high) {
    bool ok = false;
    const int value = p.value(name).toInt(&ok);
    if (!ok || value < low || value > high) {
        throw UsageError(std::string("--") + name + ": '" +
                         EscapedControls(p.value(name).toStdString()) + "' is not a number from " +
                         std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

std::string Megabytes(qint64 bytes) {
    // Shifting by 20 divides by 1048576 and rounds down, so the message shows whole megabytes.
    return std::to_string(bytes >> 20) + " MB";
}

// Standard input read whole, in binary (no CR-LF or Ctrl-Z handling on Windows), with the C
// runtime's reads: they work alike on a pipe, a redirected file and a console, where a QFile
// on stdin fails on a pipe on Windows.
QByteArray ReadStandardInput(const std::string& name, qint64 bound) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    QByteArray text;
    char chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
        text.append(chunk, static_cast<qsizetype>(n));
        // Tested after every chunk, so that endless input is refused once it is at most one chunk,
        // 65536 bytes, past the bound and does not fill the memory.
        if (text.size() > bound) throw UsageError(name + " is larger than " + Megabytes(bound));
        // fread gives fewer bytes than asked only at the end of the input or on an error; ferror
        // after the loop tells the two apart.
        if (n < sizeof chunk) break;
    }
    if (std::ferror(stdin)) throw UsageError(name + ": " + std::strerror(errno));
    return text;
}

// A file read whole, refused when it is larger than bound ("-": standard input).
QByteArray ReadFile(const QString& path, const char* what, qint64 bound) {
    // The name used in the messages. Control characters of the path are escaped, so an odd file
    // name cannot disturb the terminal.
    const std::string name = std::string(what) + " " + EscapedControls(path.toStdString());
    if (path == QLatin1String("-")) return ReadStandardInput(name, bound);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw UsageError(name + ": " + file.errorString().toStdString());
    }
    // A regular file that is too large is refused before a byte of it is read. A pipe has no size
    // to ask for, and a file can grow while it is read, so the loop below checks as well.
    if (!file.isSequential() && file.size() > bound) {
        throw UsageError(name + " is larger than " + Megabytes(bound));
    }
    QByteArray text;
    for (;;) {
        // Asks for at most one byte more than the bound allows. With a bound of 100 and 100 bytes
        // read it asks for 1: if that byte comes the file is too large, if not it fits exactly.
        // The check below keeps the amount at 1 or more.
        const QByteArray chunk = file.read(std::min<qint64>(1 << 20, bound + 1 - text.size()));
        if (chunk.isEmpty()) break;
        text += chunk;
        if (text.size() > bound) throw UsageError(name + " is larger than " + Megabytes(bound));
    }
    // An empty chunk ends the loop both at the end of the file and on a read error, so the error
    // has to be asked for separately.
    if (file.error() != QFileDevice::NoError) {
        throw UsageError(name + ": " + file.errorString().toStdString());
    }
    return text;
}

// Gives the parser both tables: the options of kOptions and one option for each clock parameter.
// Nothing here ties an option to a command.
void AddOptions(QCommandLineParser& p) {
    // With this mode -host means --host. Qt's usual reading would take it as the short options h,
    // o, s and t, and so start with the help.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionRow& o : kOptions) {
        QStringList names;
        if (o.shortName) names << o.shortName;
        names << o.name;
        QCommandLineOption option(names, o.description);
        if (o.value) option.setValueName(o.value);
        // A default is what value() returns when the option is absent, while isSet() stays false.
        // Code that must know whether the user gave an option, such as the refusal of --timeout
        // with --serial, has to ask isSet().
        if (o.byDefault) option.setDefaultValue(o.byDefault);
        p.addOption(option);
    }
    for (const ParameterInfo& info : kParameters) {
        p.addOption(
            {info.option, QStringLiteral("%1 (%2).").arg(info.description, info.allowed), "VALUE"});
    }
}

// The option list for the commands in the mask; an option is shown if it belongs to at least one
// of them. Descriptions start in column 32: two spaces, then the names padded to 30. "    --yes"
// has 9 characters and gets 21 spaces.
std::string OptionsHelp(unsigned commands) {
    std::string text;
    for (const OptionRow& o : kOptions) {
        if (!(o.commands & commands)) continue;
        std::string names = o.shortName ? std::string("-") + o.shortName + ", " : "    ";
        names += std::string("--") + o.name;
        // Values in angle brackets, as Qt's parser writes them (the bash completion reads them).
        if (o.value) names += std::string(" <") + o.value + ">";
        text += "  " + names;
        text +=
            names.size() < 30 ? std::string(30 - names.size(), ' ') : "\n" + std::string(32, ' ');
        text += std::string(o.description) + "\n";
    }
    // The parameter options are not in kOptions, so they are added here, with the same columns,
    // when write or verify is among the commands.
    if (commands & (kWrite | kVerify)) {
        for (const ParameterInfo& info : kParameters) {
            const std::string names = std::string("    --") + info.option + " <VALUE>";
            text += "  " + names +
                    (names.size() < 30 ? std::string(30 - names.size(), ' ')
                                       : "\n" + std::string(32, ' ')) +
                    info.description + " (" + info.allowed + ").\n";
        }
    }
    return text;
}

// Shows the option and the profile key side by side, because their spelling can differ:
// --clock-address is clock_address in a profile.
std::string ParametersHelp() {
    std::string text = "\nParameters (write options; profile keys in brackets):\n";
    for (const ParameterInfo& info : kParameters) {
        text += std::string("  --") + info.option + " VALUE [" + info.key +
                "]: " + info.description + "; " + info.allowed + "\n";
    }
    return text;
}

// Builds the line settings from the serial options. What is not given is marked to be kept, not
// replaced by a default, so a device set up beforehand stays as it is.
ntp::SerialLineSettings LineSettings(const QCommandLineParser& p) {
    ntp::SerialLineSettings line{};
    // A setting not given keeps what the device holds.
    line.BaudRate = p.isSet("baud") ? static_cast<std::uint32_t>(Number(p, "baud", 110, 921600))
                                    : fleet::kKeepDeviceSpeed;
    line.ByteSize = p.isSet("data-bits") ? static_cast<std::uint8_t>(Number(p, "data-bits", 5, 8))
                                         : fleet::kKeepDeviceSetting;
    // The position in the list is the number stored in Parity: none is 0, odd 1, even 2, mark 3,
    // space 4. Putting the names in another order would change what is set on the line.
    const QStringList parities = {"none", "odd", "even", "mark", "space"};
    const auto parity = parities.indexOf(p.value("parity").toLower());
    // Without --parity the value is empty and is not found either, so -1 is an error only when the
    // option was given.
    if (p.isSet("parity") && parity < 0) {
        throw UsageError("--parity: one of none, odd, even, mark, space");
    }
    line.Parity = p.isSet("parity") ? static_cast<std::uint8_t>(parity) : fleet::kKeepDeviceSetting;
    const QString stop = p.value("stop-bits");
    if (p.isSet("stop-bits") && stop != "1" && stop != "2") {
        throw UsageError("--stop-bits: 1 or 2");
    }
    // These are the codes of a Windows DCB: 0 is one stop bit and 2 is two. The code 1 would mean
    // one and a half, which the option does not offer.
    line.StopBits = !p.isSet("stop-bits") ? fleet::kKeepDeviceSetting : stop == "1" ? 0 : 2;
    line.EofChar = 0xFF;
    return line;
}

// The device of --serial, the same check for every command: a path on Linux, a device name
// (COM5) on Windows.
QString SerialDevice(const QCommandLineParser& p) {
    const QString device = p.value("serial");
    if (!SerialDeviceExists(device)) {
        throw UsageError("--serial " + EscapedControls(device.toStdString()) + ": no such device");
    }
    return device;
}

// The targets in order, repeats left out, in one pass: a hash set of the targets seen (host and
// port).
std::vector<Target> WithoutRepeats(std::vector<Target> targets) {
    // The hash takes host and port, while Same uses the targets' own comparison. Targets that
    // compare equal must have the same hash, so a change to that comparison has to be matched
    // here.
    struct Hash {
        std::size_t operator()(const Target* t) const {
            return std::hash<std::string_view>()(t->host) * 31 + t->port;
        }
    };
    struct Same {
        bool operator()(const Target* a, const Target* b) const { return *a == *b; }
    };
    // The set holds pointers into targets, so that vector must neither grow nor have its elements
    // moved while the set is in use.
    std::unordered_set<const Target*, Hash, Same> seen;
    seen.reserve(targets.size());
    std::vector<char> first(targets.size(), 0);
    // Marks the first appearance of each target: A, B, A gives 1, 1, 0. Moving the targets out
    // waits for a second pass, because a host moved away could no longer be compared with those
    // that follow.
    for (std::size_t i = 0; i < targets.size(); ++i) first[i] = seen.insert(&targets[i]).second;
    std::vector<Target> unique;
    unique.reserve(seen.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (first[i]) unique.push_back(std::move(targets[i]));
    }
    return unique;
}

// Collects targets in the order --host, --hosts, --only-failed, and drops repeats at the end,
// across all three. c.port must be set already, as it completes targets written without a port.
void ReadTargets(const QCommandLineParser& p, Config& c) {
    std::vector<Target> targets;
    try {
        for (const QString& host : p.values("host")) {
            targets.push_back(ParseTarget(host.toStdString(), c.port));
        }
    } catch (const TargetError& e) {
        throw UsageError(std::string("--host ") + e.what());
    }
    if (p.isSet("hosts")) {
        const QString path = p.value("hosts");
        const std::string name = "hosts file " + EscapedControls(path.toStdString());
        const QByteArray text = ReadFile(path, "hosts file", kHostsBound);
        try {
            std::vector<Target> read =
                ParseHostsText(std::string_view(text.constData(), text.size()), c.port);
            // A hosts file without a single target is refused even if --host gave some, since it
            // is more likely a wrong file than a wish.
            if (read.empty()) throw UsageError(name + ": no target in it");
            if (targets.empty()) {
                targets = std::move(read);
            } else {
                targets.insert(targets.end(), std::make_move_iterator(read.begin()),
                               std::make_move_iterator(read.end()));
            }
        } catch (const TargetError& e) {
            throw UsageError(name + ", " + e.what());
        }
    }
    if (p.isSet("only-failed")) {
        const QString path = p.value("only-failed");
        const std::vector<Target> failed =
            FailedTargets(ReadFile(path, "earlier result", kResultBound), c.port);
        targets.insert(targets.end(), failed.begin(), failed.end());
        // Tells "every target of the earlier run ended ok" from "no target was given".
        // ReadCommandTargets reports an error for the second and lets the first pass. With --host
        // or --hosts beside it the list is not empty, and this stays false.
        c.nothingLeft = targets.empty();
    }
    c.targets = WithoutRepeats(std::move(targets));
}

// The profile is read first and single options are laid over it, so an option wins. If the profile
// has a gateway and a netmask and only the netmask is given as an option, the gateway still comes
// from the profile.
ParameterSet ReadValues(const QCommandLineParser& p) {
    ParameterSet set;
    if (p.isSet("profile")) {
        const QByteArray text = ReadFile(p.value("profile"), "profile", kProfileBound);
        try {
            set = ProfileFromJson(text);
        } catch (const ValueError& e) {
            throw UsageError("profile " + EscapedControls(p.value("profile").toStdString()) + ": " +
                             e.what());
        }
    }
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        // Only options really given are parsed; an absent one leaves the profile's value, or none.
        if (!p.isSet(kParameters[i].option)) continue;
        try {
            set.values[i] = ParseValue(i, p.value(kParameters[i].option).toStdString());
        } catch (const ValueError& e) {
            throw UsageError(std::string("--") + kParameters[i].option + ": " + e.what());
        }
    }
    return set;
}

// What may be written where: the clock's own address and the network parameters.
void ApplyGuardrails(const QCommandLineParser& p, Config& c) {
    // Relies on the targets being read already. A count taken earlier would be zero and every
    // check below would judge wrongly.
    const std::size_t n = c.TargetCount();
    auto& v = c.values.values;
    const bool addressOption = p.isSet(kParameters[kClockAddressIndex].option);
    // An address can belong to one clock only; written to two, they would answer at the same
    // place. Both ways of asking for it are therefore held to exactly one target.
    if (p.isSet("allow-address") && n != 1) {
        throw UsageError("--allow-address needs exactly one target, not " + std::to_string(n));
    }
    if (addressOption && n != 1) {
        throw UsageError("--clock-address needs exactly one target, not " + std::to_string(n));
    }
    // A profile is often shared by many clocks, so its address is left out with a note and not
    // refused. If the address is still set after this step, the user asked for it and there is
    // exactly one target.
    if (v[kClockAddressIndex] && !addressOption && !p.isSet("allow-address")) {
        v[kClockAddressIndex].reset();
        c.notes.push_back(
            "clock_address of the profile is not written (--allow-address with "
            "exactly one target writes it)");
    }
    // Gateway and netmask can rightly be the same on several clocks, but a wrong one can cut them
    // all off the network at once, so writing them to more than one needs a word from the user.
    if (n > 1 && !p.isSet("network")) {
        std::string names;
        for (const std::size_t i : {kGatewayIndex, kMaskIndex, kClockAddressIndex}) {
            if (v[i]) names += std::string(names.empty() ? "" : ", ") + kParameters[i].key;
        }
        if (!names.empty()) {
            throw UsageError("writing the network parameters " + names + " to " +
                             std::to_string(n) + " targets needs --network");
        }
    }
    // Comes after the address was taken out: a profile that holds nothing but clock_address ends
    // here when that address is not allowed.
    if (c.values.Count() == 0) throw UsageError("write: no parameter to write");
}

// The parser takes these options with any command, so commission has to turn them away itself. An
// ignored option would let the user believe that it had an effect.
void RefuseForCommission(const QCommandLineParser& p) {
    for (const char* other : {"allow-address", "network", "new-password-file", "json-lines",
                              "failed-only", "hosts-out", "parallel", "rate"}) {
        if (p.isSet(other))
            throw UsageError(std::string("--") + other + " does not belong to commission");
    }
    if (!p.isSet("plan")) throw UsageError("commission needs --plan PLAN.csv");
}

// --from: where the new clocks answer.
Target FactoryOf(const QCommandLineParser& p, const Config& c) {
    Target factory;
    // Without --from the host is the one a default Target carries, and only the port comes from
    // --port. With --from, --port is used if the text names none.
    if (!p.isSet("from")) {
        factory.port = c.port;
        return factory;
    }
    try {
        return ParseTarget(p.value("from").toStdString(), c.port);
    } catch (const TargetError& e) {
        throw UsageError(std::string("--from ") + e.what());
    }
}

// The plan read and checked against the profile; PlanProblems names every problem.
Plan PlanOf(CommissionOptions& k, const ParameterSet& profile, bool serial) {
    // The address at which new clocks answer goes along for the check of the plan. It is 0 on a
    // serial line, where clocks are not reached by address, and also when --from gives a name that
    // is not an IPv4 address.
    return fleet::PlanOfFile(ReadFile(k.planPath, "plan", static_cast<qint64>(kPlanMaxBytes)),
                             "plan " + k.planPath.toStdString(), profile,
                             serial ? 0 : ParseIpv4(k.factory.host).value_or(0), k.planCp1251);
}

// --record, else the plan's name with .record.csv; and what it holds already.
void ReadRecordOf(const QCommandLineParser& p, CommissionOptions& k) {
    k.recordPath = p.isSet("record") ? p.value("record") : fleet::DefaultRecordPath(k.planPath);
    // A record that does not exist yet is the normal state before the first run, not an error;
    // k.record then stays empty.
    if (!QFileInfo::exists(k.recordPath)) return;
    k.record = fleet::RecordOfFile(
        ReadFile(k.recordPath, "record", static_cast<qint64>(kPlanMaxBytes) * 4),
        "record " + k.recordPath.toStdString());
}

// Reads everything commission needs. The order matters: the plan is checked against the profile
// and the factory address, so both come first, and the names of --redo are looked up in the plan
// that was read. The options are gathered in k and moved into the config at the end, when nothing
// can fail any more.
void ReadCommission(const QCommandLineParser& p, Config& c) {
    RefuseForCommission(p);
    CommissionOptions k;
    k.planPath = p.value("plan");
    k.check = p.isSet("check");
    k.status = p.isSet("status");
    k.dryRun = p.isSet("dry-run");
    // The flags count as 0 or 1, so a sum above 1 means that at least two of them were given.
    if (int(k.check) + int(k.status) + int(k.dryRun) > 1)
        throw UsageError("--check, --status and --dry-run go one at a time");
    k.profilePath = p.value("profile");
    k.yes = p.isSet("yes");
    k.factory = FactoryOf(p, c);
    ParameterSet profile = ReadValues(p);
    if (profile.values[kClockAddressIndex]) {
        // Taken out before the plan is read, so that the rows are not checked against an address
        // that will not be used.
        profile.values[kClockAddressIndex].reset();
        if (!k.check)
            c.notes.push_back("clock_address of the profile is not used: each row has its own");
    }
    c.values = profile;
    k.plan = PlanOf(k, profile, c.serial.has_value());
    for (const QString& name : p.values("redo")) {
        const std::string n = name.toStdString();
        // The name must match a row exactly. A mistyped name is an error, because otherwise the
        // run would end without the row having been done again and without a word about it.
        const bool inPlan = std::any_of(k.plan.rows.begin(), k.plan.rows.end(),
                                        [&](const fleet::PlanRow& row) { return row.name == n; });
        if (!inPlan)
            throw UsageError("--redo: no row of the plan is named '" + EscapedControls(n) + "'");
        k.redo.push_back(n);
    }
    ReadRecordOf(p, k);
    c.commission = std::move(k);
}

// "help", "help COMMAND", "COMMAND --help", "--help" and "--version": the config, else nothing.
std::optional<Config> HelpOrVersion(const QCommandLineParser& p) {
    // Runs before the command is looked for, so --help works without one, and other options on the
    // line are not checked. The empty result means that neither was asked for and parsing goes on.
    Config c;
    const QStringList positional = p.positionalArguments();
    const bool helpCommand = !positional.isEmpty() && positional[0] == QLatin1String("help");
    if (p.isSet("help") || helpCommand) {
        // Brings both spellings to the same list: "help write" loses its first word, "write
        // --help" has only the one, and both leave "write". "help" alone leaves nothing, and
        // helpFor stays unset for the general help.
        const QStringList rest = helpCommand ? positional.mid(1) : positional;
        if (rest.size() > 1) {
            throw UsageError("unexpected argument '" + EscapedControls(rest[1].toStdString()) +
                             "'");
        }
        if (!rest.isEmpty()) c.helpFor = KnownCommand(rest[0]).kind;
        return c;
    }
    // Looked at after help, so when both are given the help is shown.
    if (!p.isSet("version")) return std::nullopt;
    c.command = CommandKind::Version;
    return c;
}

// Exactly one word may stand free on the line. A second one is often a value whose option was
// forgotten, so it is refused and not skipped.
CommandKind CommandOf(const QStringList& positional) {
    if (positional.isEmpty()) throw UsageError("no command given (see --help)");
    if (positional.size() > 1) {
        throw UsageError("unexpected argument '" + EscapedControls(positional[1].toStdString()) +
                         "'");
    }
    return KnownCommand(positional[0]).kind;
}

// The options every command reads the same way: the waits, the pacing, the output.
void ReadRunOptions(const QCommandLineParser& p, Config& c) {
    // c.command must be set before this function runs: the default rate and several refusals below
    // depend on it. The limits passed to Number also make the casts to 16 bits exact.
    c.port = static_cast<std::uint16_t>(Number(p, "port", 1, 65535));
    c.timeoutMs = Number(p, "timeout", 1, 600000);
    c.retries = Number(p, "retries", 0, 100);
    c.parallel = Number(p, "parallel", 1, kMaxParallel);
    c.localPort = static_cast<std::uint16_t>(Number(p, "local-port", 0, 65535));
    // --rate has no default in the table because it depends on the command: 300 a second for a
    // scan, and 0, meaning no limit, for the rest. Number is called only if the option is set,
    // since an absent value would not parse.
    c.rate = c.command == CommandKind::Scan ? 300 : 0;
    if (p.isSet("rate")) c.rate = Number(p, "rate", 1, 1000000);
    c.json = p.isSet("json");
    c.jsonLines = p.isSet("json-lines");
    // Both write to standard output in different shapes, and together neither could be read back.
    if (c.json && c.jsonLines) throw UsageError("give --json or --json-lines, not both");
    c.failedOnly = p.isSet("failed-only");
    c.dryRun = p.isSet("dry-run");
    c.trace = p.isSet("trace");
    c.nonVolatile = !p.isSet("volatile");
    c.verify = !p.isSet("no-verify");
    if (p.isSet("no-verify") && c.command != CommandKind::Write) {
        throw UsageError("--no-verify belongs to write");
    }
    c.passwordFile = p.value("password-file");
    c.newPasswordFile = p.value("new-password-file");
    if (p.isSet("hosts-out")) {
        if (c.command != CommandKind::Scan) throw UsageError("--hosts-out belongs to scan");
        // Kept as text here; the file is not opened or tested while the command line is read.
        c.hostsOut = p.value("hosts-out");
    }
    const bool commissionOnly = p.isSet("plan") || p.isSet("record") || p.isSet("from") ||
                                p.isSet("yes") || p.isSet("check") || p.isSet("redo");
    if (commissionOnly && c.command != CommandKind::Commission) {
        throw UsageError(
            "--plan, --record, --from, --yes, --check and --redo belong to commission");
    }
}

bool TargetsGiven(const QCommandLineParser& p) {
    return p.isSet("host") || p.isSet("hosts") || p.isSet("only-failed");
}

// commission: its clocks come from --from or --serial.
void ReadCommissionLink(const QCommandLineParser& p, Config& c) {
    // Commission handles one new clock after another at one place, so a list of targets or a range
    // has no meaning for it.
    if (TargetsGiven(p) || p.isSet("range")) {
        throw UsageError("commission takes its clocks from --from or --serial, not targets");
    }
    if (!p.isSet("serial")) return;
    if (p.isSet("from")) throw UsageError("give --from or --serial, not both");
    // The line settings are read only when --serial is there, after the device was found to exist.
    c.serial = SerialOptions{SerialDevice(p), LineSettings(p)};
}

void ReadScanRange(const QCommandLineParser& p, Config& c) {
    if (TargetsGiven(p) || p.isSet("serial")) throw UsageError("scan takes --range, not targets");
    if (!p.isSet("range")) throw UsageError("scan needs --range A.B.C.D/N or FIRST-LAST");
    try {
        // Only the two dashes are put before the message, so the text of ParseRange's error is
        // expected to begin with the option's name.
        c.range = ParseRange(p.value("range").toStdString());
    } catch (const TargetError& e) {
        throw UsageError(std::string("--") + e.what());
    }
    if (c.range->Size() > kScanLimit && !p.isSet("allow-large-range")) {
        throw UsageError("--range covers " + std::to_string(c.range->Size()) +
                         " addresses, more than " + std::to_string(kScanLimit) +
                         " (--allow-large-range allows it)");
    }
    // A network's broadcast address reaches every clock of it at once: the scan does not go there.
    if (const auto why = fleet::RangeNotOneClock(*c.range)) {
        throw UsageError(*why + ": nothing sent");
    }
}

// The targets of the other commands: the serial line, or --host, --hosts and --only-failed.
void ReadCommandTargets(const QCommandLineParser& p, Config& c) {
    // Checked first, so that the user learns the real reason and not, for example, that the device
    // does not exist.
    if (c.command == CommandKind::Passwd && p.isSet("serial")) {
        throw UsageError(
            "passwd goes over the LAN only: the clock takes a password change only there");
    }
    // A scan has its own rules and reads no targets, so it leaves before the checks for the other
    // commands.
    if (c.command == CommandKind::Scan) return ReadScanRange(p, c);
    if (p.isSet("serial")) {
        if (TargetsGiven(p)) throw UsageError("give --serial or --host/--hosts, not both");
        // A serial wait ends by the line's own cycles, not by a time-out, and repeats nothing.
        if (p.isSet("timeout") || p.isSet("retries")) {
            // An option without effect is refused, as the user would otherwise count on a wait or
            // a repeat that does not happen.
            throw UsageError(
                "--timeout and --retries are for UDP: on --serial a reply is awaited "
                "until 2 s pass without a byte");
        }
        c.serial = SerialOptions{SerialDevice(p), LineSettings(p)};
        return;
    }
    if (p.isSet("range")) throw UsageError("--range belongs to scan");
    ReadTargets(p, c);
    // An empty list is an error unless --only-failed found that nothing was left to do, which is a
    // good end.
    if (c.targets.empty() && !c.nothingLeft) {
        throw UsageError("no target: give --host, --hosts or --serial");
    }
}

// write: what to write; verify: what to expect; the others take no values.
void ReadCommandValues(const QCommandLineParser& p, Config& c) {
    // Asks whether any value was given at all, by profile or by option, so that a command without
    // use for values can refuse them below.
    bool valuesGiven = p.isSet("profile");
    for (const ParameterInfo& info : kParameters) valuesGiven = valuesGiven || p.isSet(info.option);
    if (c.command == CommandKind::Write) {
        c.values = ReadValues(p);
        ApplyGuardrails(p, c);
    } else if (c.command == CommandKind::Verify) {
        c.values = ReadValues(p);
        if (c.values.Count() == 0) throw UsageError("verify needs --profile or parameter options");
        // With a single target the address can be compared. With several, one address could match
        // at most one clock and the others would be reported as different, so it is left out with
        // a note.
        if (c.TargetCount() > 1 && c.values.values[kClockAddressIndex]) {
            c.values.values[kClockAddressIndex].reset();
            c.notes.push_back("clock_address is not compared: each clock has its own");
        }
    } else if (valuesGiven) {
        // Refused and not ignored: someone who gives values to read or set-defaults expects them
        // to reach the clock.
        throw UsageError("parameter values and --profile belong to write and verify");
    }
}

// The options that belong to one or two commands only.
void RefuseMisplaced(const QCommandLineParser& p, const Config& c) {
    if (p.isSet("allow-address") && c.command != CommandKind::Write) {
        throw UsageError("--allow-address belongs to write");
    }
    if (p.isSet("network") && c.command != CommandKind::Write &&
        c.command != CommandKind::SetDefaults) {
        throw UsageError("--network belongs to write and set-defaults");
    }
    // Counts the targets, so it must run after they are read. After the reset, clocks on one
    // network would all answer at the same address and could no longer be told apart, hence the
    // demand for --network.
    if (c.command == CommandKind::SetDefaults && c.TargetCount() > 1 && !p.isSet("network")) {
        throw UsageError("set-defaults on " + std::to_string(c.TargetCount()) +
                         " targets gives every clock the same factory address: it needs "
                         "--network");
    }
    if (p.isSet("new-password-file") && c.command != CommandKind::Passwd) {
        throw UsageError("--new-password-file belongs to passwd");
    }
}

}  // namespace

// The one way in: gives a complete config or throws UsageError. Nothing is sent on the way, but
// files are read and the serial device is looked up, so a mistake in a profile, hosts file or plan
// shows before the first exchange.
Config ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser p;
    AddOptions(p);
    // Qt's parser skips the first entry as the program's name, so one is put in front. Without it
    // the command itself would be swallowed.
    if (!p.parse(QStringList{"ntpclock-cli"} + arguments)) {
        throw UsageError(EscapedControls(p.errorText().toStdString()));
    }
    if (std::optional<Config> help = HelpOrVersion(p)) return *help;
    Config c;
    c.command = CommandOf(p.positionalArguments());
    // Comes before the targets and the values, because targets without a port take c.port and both
    // links read c.command or the options set here.
    ReadRunOptions(p, c);
    if (c.command == CommandKind::Commission) {
        ReadCommissionLink(p, c);
        ReadCommission(p, c);
        return c;
    }
    ReadCommandTargets(p, c);
    ReadCommandValues(p, c);
    // Last, as one of its checks needs the number of targets.
    RefuseMisplaced(p, c);
    return c;
}

std::string HelpText() {
    std::string text =
        "Usage: ntpclock-cli COMMAND [TARGETS] [OPTIONS]\n"
        "       ntpclock-cli help COMMAND    (or COMMAND --help): one command's options\n"
        "Configures network-synchronised wall clocks over UDP or a serial line.\n\nCommands:\n";
    for (const CommandRow& r : kCommands) {
        // Pads the names to 14 columns: "set-defaults" has 12 characters and gets 2 spaces. A name
        // longer than 14 would make the unsigned difference wrap to a huge number, so the width
        // must grow with it.
        text += std::string("  ") + r.name + std::string(14 - std::string(r.name).size(), ' ') +
                r.summary + "\n" + std::string(16, ' ') + "e.g. " + r.example + "\n";
    }
    text +=
        "\nTargets: --host HOST[:PORT] (repeatable), --hosts FILE, or --serial DEVICE.\n"
        "The write password comes from NTPCLOCK_PASSWORD, --password-file FILE, or a prompt on\n"
        "the terminal; never from the command line. It is never printed.\n"
        "Commissioning: ntpclock-cli commission --plan PLAN.csv [--profile P.json]\n"
        "  [--record RECORD.csv] [--json] [--yes] [--from HOST[:PORT] | --serial DEVICE];\n"
        "  ntpclock-cli commission --check --plan PLAN.csv only checks the plan.\n"
        "Exit status: 0 every target succeeded, 1 any failed, 2 usage error (nothing sent),\n"
        "130 interrupted (Ctrl-C: the exchanges in flight end, then every target's state).\n"
        "\nOptions:\n";
    // This mask holds the bits of all the commands, so the general help lists the whole option
    // table.
    text += OptionsHelp(kWithCommission);
    return text + ParametersHelp();
}

// The help of one command: its usage line, its example and only the options whose mask has its
// bit.
std::string HelpText(CommandKind command) {
    const CommandRow* row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                         [&](const CommandRow& r) { return r.kind == command; });
    // A kind without a row in the table, such as Version, gets the general help.
    if (row == std::end(kCommands)) return HelpText();
    const bool scan = command == CommandKind::Scan;
    std::string text = std::string("Usage: ntpclock-cli ") + row->name +
                       (scan                                 ? " --range RANGE [OPTIONS]\n"
                        : command == CommandKind::Commission ? " --plan PLAN.csv [OPTIONS]\n"
                                                             : " TARGETS [OPTIONS]\n") +
                       row->summary + ".\nExample: " + row->example + "\n\nOptions:\n";
    text += OptionsHelp(1u << static_cast<unsigned>(command));
    // These three take values from a profile, so they also show its keys.
    if (command == CommandKind::Write || command == CommandKind::Verify ||
        command == CommandKind::Commission) {
        text += ParametersHelp();
    }
    return text;
}

// Takes the output of an earlier run and returns the targets whose result is anything but ok, in
// the order of the file. defaultPort is for targets written without a port.
std::vector<Target> FailedTargets(const QByteArray& result, std::uint16_t defaultPort) {
    // A JSON array of results, or one result object a line (and a summary line).
    std::vector<QJsonObject> objects;
    QJsonParseError error{};
    const QJsonDocument whole = QJsonDocument::fromJson(result, &error);
    // Only an array counts as the first form. Several objects on separate lines do not parse as
    // one document, and a file with a single object parses but is no array, so both are read line
    // by line.
    if (error.error == QJsonParseError::NoError && whole.isArray()) {
        // toObject gives an empty object for an element that is none; the check for target and
        // result below then refuses it.
        for (const QJsonValue& v : whole.array()) objects.push_back(v.toObject());
    } else {
        int lineNumber = 0;
        for (const QByteArray& line : result.split('\n')) {
            // Blank lines are counted too, so the number in the message is the one an editor
            // shows.
            ++lineNumber;
            if (line.trimmed().isEmpty()) continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject()) {
                throw UsageError("--only-failed: line " + std::to_string(lineNumber) +
                                 " is not a result object of --json or --json-lines");
            }
            objects.push_back(doc.object());
        }
    }
    std::vector<Target> failed;
    for (const QJsonObject& o : objects) {
        // The closing summary has no target and would otherwise be refused as an incomplete
        // result.
        if (o.contains(QStringLiteral("summary"))) continue;
        const QString target = o.value(QStringLiteral("target")).toString();
        const QString outcome = o.value(QStringLiteral("result")).toString();
        if (target.isEmpty() || outcome.isEmpty()) {
            throw UsageError("--only-failed: a result without \"target\" and \"result\"");
        }
        // Every other word keeps the target, so those an interrupted run did not reach are taken
        // up again as well as those that failed.
        if (outcome == QLatin1String("ok")) continue;
        try {
            failed.push_back(ParseTarget(target.toStdString(), defaultPort));
        } catch (const TargetError& e) {
            throw UsageError(std::string("--only-failed: ") + e.what());
        }
    }
    return failed;
}

}  // namespace cli
