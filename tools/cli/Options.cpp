#include "Options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "Profile.h"
#include "SerialDevice.h"

namespace cli {

namespace {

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
     "write parameters given as options or from a profile (non-volatile unless --volatile)",
     "ntpclock-cli write --hosts building.txt --profile floor.json"},
    {"verify", CommandKind::Verify, "read and compare with a profile; exit status 0 on a match",
     "ntpclock-cli verify --hosts building.txt --profile floor.json"},
    {"set-defaults", CommandKind::SetDefaults, "the clock resets its network parameters",
     "ntpclock-cli set-defaults --host 192.168.0.60"},
    {"passwd", CommandKind::Passwd, "change the write password (asked twice, or from a file)",
     "ntpclock-cli passwd --host 192.168.0.60 --new-password-file new.txt"},
    {"scan", CommandKind::Scan, "find the clocks of an address range by asking each for read-all",
     "ntpclock-cli scan --range 192.168.0.0/24"},
};

constexpr int kMaxParallel = 4096;

int Number(const QCommandLineParser& p, const char* name, int low, int high) {
    bool ok = false;
    const int value = p.value(name).toInt(&ok);
    if (!ok || value < low || value > high) {
        throw UsageError(std::string("--") + name + ": '" + p.value(name).toStdString() +
                         "' is not a number from " + std::to_string(low) + " to " +
                         std::to_string(high));
    }
    return value;
}

QByteArray ReadFile(const QString& path, const char* what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw UsageError(std::string(what) + " " + path.toStdString() + ": " +
                         file.errorString().toStdString());
    }
    return file.readAll();
}

void AddOptions(QCommandLineParser& p) {
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.addOptions({
        {{"h", "help"}, "Show this help."},
        {"version", "Show the version."},
        {"host", "A clock at HOST[:PORT] (repeatable).", "HOST[:PORT]"},
        {"hosts", "Clocks from FILE: one HOST[:PORT] a line, # comments.", "FILE"},
        {"serial", "The clock on the serial line DEVICE.", "DEVICE"},
        {"baud", "Serial speed, 110 to 921600 bit/s (115200).", "N", "115200"},
        {"data-bits", "Serial data bits, 5 to 8 (8).", "N", "8"},
        {"parity", "Serial parity: none, odd, even, mark, space (none).", "P", "none"},
        {"stop-bits", "Serial stop bits: 1 or 2 (1).", "N", "1"},
        {"port", "UDP port of targets without one, and of a scan (80).", "PORT", "80"},
        {"timeout", "Wait at most MS for a reply (500).", "MS", "500"},
        {"retries", "Send a repeatable request again N times after no reply (0).", "N", "0"},
        {"parallel", "At most N exchanges in flight (256).", "N", "256"},
        {"rate", "At most N requests sent per second (scan: 300; else no limit).", "N"},
        {"local-port", "Local UDP port; 0 takes any free one (6869).", "PORT", "6869"},
        {"json", "Print the results as JSON."},
        {"trace", "Print every frame sent and received on stderr (passwords masked)."},
        {"volatile", "Write only until the clock is switched off."},
        {"profile", "write/verify: the parameters from a JSON profile.", "FILE"},
        {"allow-address", "write: let a profile set the clock's own address (one target only)."},
        {"network", "write: allow gateway, netmask and clock address on several targets."},
        {"range", "scan: A.B.C.D/N or FIRST-LAST.", "RANGE"},
        {"allow-large-range", "scan: allow a range of more than 4096 addresses."},
        {"password-file", "The current write password from the first line of FILE.", "FILE"},
        {"new-password-file", "passwd: the new password from the first line of FILE.", "FILE"},
    });
    for (const ParameterInfo& info : kParameters) {
        p.addOption(
            {info.option, QStringLiteral("%1 (%2).").arg(info.description, info.allowed), "VALUE"});
    }
}

ntp::SerialLineSettings LineSettings(const QCommandLineParser& p) {
    ntp::SerialLineSettings line{};
    line.BaudRate = static_cast<std::uint32_t>(Number(p, "baud", 110, 921600));
    line.ByteSize = static_cast<std::uint8_t>(Number(p, "data-bits", 5, 8));
    const QStringList parities = {"none", "odd", "even", "mark", "space"};
    const auto parity = parities.indexOf(p.value("parity").toLower());
    if (parity < 0) throw UsageError("--parity: one of none, odd, even, mark, space");
    line.Parity = static_cast<std::uint8_t>(parity);
    const QString stop = p.value("stop-bits");
    if (stop != "1" && stop != "2") throw UsageError("--stop-bits: 1 or 2");
    line.StopBits = stop == "1" ? 0 : 2;
    line.EofChar = 0xFF;
    return line;
}

void ReadTargets(const QCommandLineParser& p, Config& c) {
    std::vector<Target> targets;
    try {
        for (const QString& host : p.values("host")) {
            targets.push_back(ParseTarget(host.toStdString(), c.port));
        }
        if (p.isSet("hosts")) {
            const QByteArray text = ReadFile(p.value("hosts"), "hosts file");
            try {
                for (Target& t : ParseHostsText(text.toStdString(), c.port)) targets.push_back(t);
            } catch (const TargetError& e) {
                throw UsageError("hosts file " + p.value("hosts").toStdString() + ", " + e.what());
            }
            if (targets.empty())
                throw UsageError("hosts file " + p.value("hosts").toStdString() +
                                 ": no target in it");
        }
    } catch (const TargetError& e) {
        throw UsageError(std::string("--host ") + e.what());
    }
    for (Target& t : targets) {
        if (std::find(c.targets.begin(), c.targets.end(), t) == c.targets.end()) {
            c.targets.push_back(std::move(t));
        }
    }
}

ParameterSet ReadValues(const QCommandLineParser& p) {
    ParameterSet set;
    if (p.isSet("profile")) {
        const QByteArray text = ReadFile(p.value("profile"), "profile");
        try {
            set = ProfileFromJson(text);
        } catch (const ValueError& e) {
            throw UsageError("profile " + p.value("profile").toStdString() + ": " + e.what());
        }
    }
    for (std::size_t i = 0; i < kParameterCount; ++i) {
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
    const std::size_t n = c.TargetCount();
    auto& v = c.values.values;
    const bool addressOption = p.isSet(kParameters[kClockAddressIndex].option);
    if (p.isSet("allow-address") && n != 1) {
        throw UsageError("--allow-address needs exactly one target, not " + std::to_string(n));
    }
    if (addressOption && n != 1) {
        throw UsageError("--clock-address needs exactly one target, not " + std::to_string(n));
    }
    if (v[kClockAddressIndex] && !addressOption && !p.isSet("allow-address")) {
        v[kClockAddressIndex].reset();
        c.notes.push_back(
            "clock_address of the profile is not written (--allow-address with "
            "exactly one target writes it)");
    }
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
    if (c.values.Count() == 0) throw UsageError("write: no parameter to write");
}

}  // namespace

std::size_t Config::TargetCount() const {
    if (serial) return 1;
    if (range) return static_cast<std::size_t>(range->Size());
    return targets.size();
}

bool Config::NeedsPassword() const {
    const bool writes = command == CommandKind::Write || command == CommandKind::SetDefaults ||
                        command == CommandKind::Passwd;
    return writes && !serial;
}

Config ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser p;
    AddOptions(p);
    if (!p.parse(QStringList{"ntpclock-cli"} + arguments)) {
        throw UsageError(p.errorText().toStdString());
    }
    Config c;
    if (p.isSet("help")) return c;
    if (p.isSet("version")) {
        c.command = CommandKind::Version;
        return c;
    }
    const QStringList positional = p.positionalArguments();
    if (positional.isEmpty()) throw UsageError("no command given (see --help)");
    if (positional.size() > 1) {
        throw UsageError("unexpected argument '" + positional[1].toStdString() + "'");
    }
    const auto row = std::find_if(std::begin(kCommands), std::end(kCommands), [&](const auto& r) {
        return positional[0] == QLatin1String(r.name);
    });
    if (row == std::end(kCommands)) {
        throw UsageError("unknown command '" + positional[0].toStdString() + "' (see --help)");
    }
    c.command = row->kind;
    c.port = static_cast<std::uint16_t>(Number(p, "port", 1, 65535));
    c.timeoutMs = Number(p, "timeout", 1, 600000);
    c.retries = Number(p, "retries", 0, 100);
    c.parallel = Number(p, "parallel", 1, kMaxParallel);
    c.localPort = static_cast<std::uint16_t>(Number(p, "local-port", 0, 65535));
    c.rate = c.command == CommandKind::Scan ? 300 : 0;
    if (p.isSet("rate")) c.rate = Number(p, "rate", 1, 1000000);
    c.json = p.isSet("json");
    c.trace = p.isSet("trace");
    c.nonVolatile = !p.isSet("volatile");
    c.passwordFile = p.value("password-file");
    c.newPasswordFile = p.value("new-password-file");

    const bool hosts = p.isSet("host") || p.isSet("hosts");
    if (c.command == CommandKind::Scan) {
        if (hosts || p.isSet("serial")) throw UsageError("scan takes --range, not targets");
        if (!p.isSet("range")) throw UsageError("scan needs --range A.B.C.D/N or FIRST-LAST");
        try {
            c.range = ParseRange(p.value("range").toStdString());
        } catch (const TargetError& e) {
            throw UsageError(std::string("--") + e.what());
        }
        if (c.range->Size() > kScanLimit && !p.isSet("allow-large-range")) {
            throw UsageError("--range covers " + std::to_string(c.range->Size()) +
                             " addresses, more than " + std::to_string(kScanLimit) +
                             " (--allow-large-range allows it)");
        }
    } else if (p.isSet("serial")) {
        if (hosts) throw UsageError("give --serial or --host/--hosts, not both");
        if (!SerialDeviceExists(p.value("serial"))) {
            throw UsageError("--serial " + p.value("serial").toStdString() + ": no such device");
        }
        c.serial = SerialOptions{p.value("serial"), LineSettings(p)};
    } else {
        if (p.isSet("range")) throw UsageError("--range belongs to scan");
        ReadTargets(p, c);
        if (c.targets.empty()) throw UsageError("no target: give --host, --hosts or --serial");
    }

    bool valuesGiven = p.isSet("profile");
    for (const ParameterInfo& info : kParameters) valuesGiven = valuesGiven || p.isSet(info.option);
    if (c.command == CommandKind::Write) {
        c.values = ReadValues(p);
        ApplyGuardrails(p, c);
    } else if (c.command == CommandKind::Verify) {
        c.values = ReadValues(p);
        if (c.values.Count() == 0) throw UsageError("verify needs --profile or parameter options");
        if (c.TargetCount() > 1 && c.values.values[kClockAddressIndex]) {
            c.values.values[kClockAddressIndex].reset();
            c.notes.push_back("clock_address is not compared: each clock has its own");
        }
    } else if (valuesGiven) {
        throw UsageError("parameter values and --profile belong to write and verify");
    }
    if ((p.isSet("allow-address") || p.isSet("network")) && c.command != CommandKind::Write) {
        throw UsageError("--allow-address and --network belong to write");
    }
    if (p.isSet("new-password-file") && c.command != CommandKind::Passwd) {
        throw UsageError("--new-password-file belongs to passwd");
    }
    return c;
}

std::string HelpText() {
    std::string text =
        "Usage: ntpclock-cli COMMAND [TARGETS] [OPTIONS]\n"
        "Configures network-synchronised wall clocks over UDP or a serial line.\n\nCommands:\n";
    for (const CommandRow& r : kCommands) {
        text += std::string("  ") + r.name + std::string(14 - std::string(r.name).size(), ' ') +
                r.summary + "\n" + std::string(16, ' ') + "e.g. " + r.example + "\n";
    }
    text +=
        "\nTargets: --host HOST[:PORT] (repeatable), --hosts FILE, or --serial DEVICE.\n"
        "The write password comes from NTPCLOCK_PASSWORD, --password-file FILE, or a prompt on\n"
        "the terminal; never from the command line. It is never printed.\n"
        "Exit status: 0 every target succeeded, 1 any failed, 2 usage error (nothing sent).\n"
        "\nOptions:\n";
    QCommandLineParser p;
    AddOptions(p);
    const QString help = p.helpText();
    const qsizetype from = help.indexOf(QStringLiteral("Options:\n"));
    text += help.mid(from + 9).toStdString();
    text += "\nParameters (write options; profile keys in brackets):\n";
    for (const ParameterInfo& info : kParameters) {
        text += std::string("  --") + info.option + " [" + info.key + "]: " + info.description +
                "; " + info.allowed + "\n";
    }
    return text;
}

}  // namespace cli
