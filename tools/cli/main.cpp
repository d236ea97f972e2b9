// ntpclock-cli: one clock or a whole building from the command line.

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fleet/Commission.h"
#include "fleet/Exchange.h"
#include "fleet/FleetSocket.h"
#include "fleet/Interrupt.h"
#include "Options.h"
#include "fleet/Profile.h"
#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/SerialRunner.h"
#include "fleet/Text.h"
#include "fleet/UdpRunner.h"
#include "fleet/WriteAll.h"
#include "fleet/WriteRun.h"
#include "links/TracedTransports.h"
#include "protocol/Errors.h"
#include "protocol/FrameTrace.h"

namespace {

using namespace cli;

std::vector<Request> Requests(const Config& c, std::string_view password,
                              std::string_view newPassword) {
    Request base;
    base.nonVolatile = c.nonVolatile;
    base.password = password;
    std::vector<Request> requests;
    switch (c.command) {
        case CommandKind::Read:
        case CommandKind::Verify:
        case CommandKind::Scan:
            base.operation = Operation::ReadAll;
            requests.push_back(base);
            break;
        case CommandKind::Write:
            base.values = c.values;
            if (!c.Serial() && c.values.Count() == kParameterCount) {
                base.operation = Operation::WriteAll;
                requests.push_back(base);
                break;
            }
            base.operation = Operation::WriteOne;
            for (std::size_t i = 0; i < kParameterCount; ++i) {
                if (!c.values.values[i]) continue;
                base.parameter = i;
                requests.push_back(base);
            }
            break;
        case CommandKind::SetDefaults:
            base.operation = Operation::SetDefaults;
            requests.push_back(base);
            break;
        case CommandKind::Passwd:
            base.operation = Operation::ChangePassword;
            base.newPassword = newPassword;
            requests.push_back(base);
            break;
        case CommandKind::Commission:
        case CommandKind::Help:
        case CommandKind::Version:
            break;
    }
    // Every frame is built once here, so that a value no frame can carry stops the run before
    // anything is sent.
    for (const Request& r : requests) {
        try {
            Bytes frame = FrameBytes(r, c.Serial() ? ntp::Link::Serial : ntp::Link::Lan);
            Wipe(frame);
        } catch (const ntp::FrameError& e) {
            throw UsageError(r.Name() + ": " + e.what());
        }
    }
    return requests;
}

// Every target's address, looked up before anything is sent.
std::vector<Endpoint> Endpoints(const Config& c, links::UdpTransport& transport,
                                std::vector<std::string>& names) {
    std::vector<Endpoint> endpoints;
    if (c.range) {
        for (std::uint64_t a = c.range->first; a <= c.range->last; ++a) {
            endpoints.push_back({static_cast<std::uint32_t>(a), c.port});
            names.push_back(ntp::FormatHostPort(static_cast<std::uint32_t>(a), c.port));
        }
        return endpoints;
    }
    for (const Target& t : c.targets) {
        std::optional<std::uint32_t> address = ParseIpv4(t.host);
        if (!address) address = transport.Lookup(QString::fromStdString(t.host));
        if (!address) throw UsageError("host '" + t.host + "' cannot be resolved");
        if (*address == 0) throw UsageError("host '" + t.host + "' is the null address");
        endpoints.push_back({*address, t.port});
        names.push_back(t.Name());
    }
    return endpoints;
}

TargetResult ResultOf(const Config& c, const std::string& name, Judgement j) {
    TargetResult r;
    r.target = name;
    r.outcome = j.outcome;
    r.detail = MaskedSecrets(std::move(j.detail));
    r.values = std::move(j.values);
    if (c.command == CommandKind::Verify && r.outcome == Outcome::Ok && r.values) {
        r.differences = Compare(*r.values, c.values);
        r.differs = !r.differences.empty();
        if (r.differs) r.detail = std::to_string(r.differences.size()) + " differ";
    }
    if (c.command == CommandKind::Verify) r.values.reset();
    return r;
}

WriteOptions WriteOptionsOf(const Config& c, std::string_view password) {
    return {c.values, c.nonVolatile, password, c.verify};
}

int Commission(const Config& c, links::UdpTransport& transport, const links::TraceSink& trace,
               const links::SecretSource& secrets, std::string_view password) {
    const CommissionOptions& k = *c.commission;
    if (k.check) {
        std::printf("plan %s: %zu rows, no problem\n", k.planPath.toStdString().c_str(),
                    k.plan.rows.size());
        return kExitOk;
    }
    PrintToStderr("record: " + k.recordPath.toStdString());
    if (!transport.Rebind(c.localPort) && c.localPort != 0) {
        PrintToStderr("local UDP port " + std::to_string(c.localPort) +
                      " is taken by another program: the requests go out from another port");
    }
    std::unique_ptr<SerialRunner> serial;
    if (c.Serial()) {
        serial = std::make_unique<SerialRunner>(trace, secrets);
        std::string error;
        if (!serial->Open(*c.serial, error)) {
            PrintToStderr(error);
            return kExitFailed;
        }
    }
    const int exit = RunCommission(c, transport, serial.get(), password);
    SecretStore::Get().Wipe();
    return exit;
}

// The names of the targets as the results show them, without looking anything up.
std::vector<std::string> TargetNames(const Config& c) {
    std::vector<std::string> names;
    if (c.Serial()) {
        names.push_back(c.serial->device.toStdString());
    } else if (c.range) {
        for (std::uint64_t a = c.range->first; a <= c.range->last; ++a) {
            names.push_back(ntp::FormatHostPort(static_cast<std::uint32_t>(a), c.port));
        }
    } else {
        for (const Target& t : c.targets) names.push_back(t.Name());
    }
    return names;
}

// The payload bytes of the parameters a frame's records carry that known does not give, each
// byte replaced by '?': the value the clock holds, known only once it is read.
void MarkUnknown(Bytes& frame, const ParameterSet& known) {
    std::size_t at = 3;  // after the kind byte and the two address bytes
    while (at < frame.size()) {
        const auto row = std::find_if(kParameters.begin(), kParameters.end(), [&](const auto& p) {
            return static_cast<std::uint8_t>(p.command) == frame[at];
        });
        if (row == kParameters.end() || at + 1 + row->width >= frame.size()) return;
        const auto index = static_cast<std::size_t>(row - kParameters.begin());
        if (!known.values[index]) std::fill_n(frame.begin() + at + 1, row->width, '?');
        at += row->width + 2;  // the letter, the payload, the end byte
    }
}

// A write's frames as the write makes them: the read, all twelve values (the clock's own, read
// first, where nothing is given: shown as '?'), and the read-back.
std::vector<Bytes> WriteFrames(const Config& c, std::string_view password) {
    const ntp::Link link = c.Serial() ? ntp::Link::Serial : ntp::Link::Lan;
    // Any value the frames can carry, in place of those the clock holds.
    ParameterSet filler;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        filler.values[i] = ShapeOf(i) == Shape::Address ? 0 : kParameters[i].low;
    }
    const ParameterSet meant = c.values.Over(filler);
    std::vector<Request> requests{Request{}};
    if (c.Serial()) {
        Request one;
        one.operation = Operation::WriteOne;
        one.values = meant;
        one.nonVolatile = c.nonVolatile;
        for (std::size_t i : SerialWriteOrder(c.values.values[kClockAddressIndex].has_value())) {
            one.parameter = i;
            requests.push_back(one);
        }
    } else {
        requests.push_back(WriteAllRequest(meant, c.nonVolatile, password));
    }
    if (c.verify) requests.push_back(Request{});
    std::vector<Bytes> frames;
    for (const Request& r : requests) {
        try {
            frames.push_back(FrameBytes(r, link));
        } catch (const ntp::FrameError& e) {
            throw UsageError(r.Name() + ": " + e.what());
        }
        if (r.operation != Operation::ReadAll) MarkUnknown(frames.back(), c.values);
    }
    return frames;
}

// --dry-run: the frames each target would get, as the trace shows them (password fields
// masked); nothing is sent, no password asked and no name looked up.
int DryRun(const Config& c) {
    const std::string placeholder(ntp::kPasswordMaxLength, '*');
    const ntp::Link link = c.Serial() ? ntp::Link::Serial : ntp::Link::Lan;
    std::vector<Bytes> frames;
    if (c.command == CommandKind::Write) {
        frames = WriteFrames(c, placeholder);
    } else {
        for (const Request& r : Requests(c, placeholder, placeholder)) {
            frames.push_back(FrameBytes(r, link));
        }
    }
    const char* linkName = c.Serial() ? "serial" : "udp";
    // One target's frames; false when Ctrl-C stops the run. A range is walked, not listed first.
    const auto print = [&](const std::string& name) {
        if (interrupt::Count() > 0) return false;
        for (const Bytes& frame : frames) {
            std::printf("%s\n", ntp::trace::FormatFrame("dry-run", linkName, EscapedControls(name),
                                                        ntp::trace::Direction::Sent, frame)
                                    .c_str());
        }
        return true;
    };
    bool whole = true;
    if (c.range) {
        for (std::uint64_t a = c.range->first; a <= c.range->last && whole; ++a) {
            whole = print(ntp::FormatHostPort(static_cast<std::uint32_t>(a), c.port));
        }
    } else {
        for (const std::string& name : TargetNames(c)) {
            if (!(whole = print(name))) break;
        }
    }
    if (!whole) {
        PrintToStderr("interrupted: the dry run stopped; nothing sent");
        return interrupt::kExitInterrupted;
    }
    const std::size_t n = c.TargetCount();
    std::printf("dry run: %zu frame%s to each of %zu target%s, nothing sent\n", frames.size(),
                frames.size() == 1 ? "" : "s", n, n == 1 ? "" : "s");
    if (c.command == CommandKind::Write) {
        std::printf(
            "dry run: each clock is read first; '?' stands for a value it holds, written "
            "back as it is%s\n",
            c.verify ? "; then it is read back" : "");
    }
    return kExitOk;
}

// Whether a scan lists the address: it answered something.
bool Listed(const Config& c, Outcome outcome) {
    return c.command != CommandKind::Scan ||
           (outcome != Outcome::NoAnswer && outcome != Outcome::NotStarted &&
            outcome != Outcome::Unknown);
}

void PrintJsonLine(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// scan --hosts-out: the clocks found, one HOST:PORT a line.
void WriteHostsOut(const Config& c, const std::vector<TargetResult>& results) {
    QSaveFile file(c.hostsOut);
    if (!file.open(QIODevice::WriteOnly)) {
        PrintToStderr("--hosts-out " + c.hostsOut.toStdString() + ": " +
                      file.errorString().toStdString());
        return;
    }
    std::string text = "# clocks found by ntpclock-cli scan on " +
                       QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() + "\n";
    std::size_t n = 0;
    for (const TargetResult& r : results) {
        if (r.outcome != Outcome::Ok) continue;
        text += r.target + "\n";
        ++n;
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        PrintToStderr("--hosts-out " + c.hostsOut.toStdString() + ": " +
                      file.errorString().toStdString());
        return;
    }
    PrintToStderr(std::to_string(n) + " clock" + (n == 1 ? "" : "s") + " written to " +
                  c.hostsOut.toStdString());
}

int Run(const Config& c) {
    for (const std::string& note : c.notes) PrintToStderr(note);
    if (c.nothingLeft) {
        PrintToStderr("every target of the earlier result ended ok: nothing to run again");
        return kExitOk;
    }
    if (c.dryRun) return DryRun(c);
    // Room for every reply in flight twice over (late replies, retries). The system may grant
    // less (net.core.rmem_max); then fewer exchanges are in flight at once.
    const auto parallel = static_cast<std::size_t>(c.parallel);
    auto socket = std::make_unique<FleetSocket>(
        std::max<std::size_t>(256 * 1024, 2 * parallel * kReceiveBytesPerReply));
    FleetSocket& fleet = *socket;
    // --trace: every datagram and every serial read and write, through the links' traced
    // transports, as the window traces them; the passwords held are masked wherever they occur.
    const links::TraceSink trace = c.trace ? links::TraceSink([](const std::string& line) {
        // The frames are masked by the trace itself; a passed-over line may quote a clock's bytes.
        std::fprintf(stderr, "%s\n", MaskedSecrets(line).c_str());
    })
                                           : links::TraceSink();
    const links::SecretSource secrets = [] { return SecretStore::Get().Held(); };
    std::unique_ptr<links::UdpTransport> traced;
    if (trace) {
        traced = std::make_unique<links::TracedUdpTransport>(std::move(socket), trace, secrets);
    }
    links::UdpTransport& transport = traced ? *traced : fleet;
    // Every address is looked up before the password is asked: a host that cannot be resolved
    // ends the run without the operator typing a password for nothing.
    std::vector<std::string> names;
    const std::vector<Endpoint> endpoints =
        c.Serial() ? std::vector<Endpoint>() : Endpoints(c, transport, names);
    if (c.Serial()) names = TargetNames(c);
    // Ctrl-C while the names were looked up: nothing has been sent, nothing is asked.
    if (interrupt::Count() > 0) throw Interrupted("interrupted: nothing sent");
    const std::string_view password = c.NeedsPassword() ? CurrentPassword(c) : std::string_view();
    const std::string_view newPassword =
        c.command == CommandKind::Passwd ? NewPassword(c) : std::string_view();
    if (c.command == CommandKind::Commission) {
        return Commission(c, transport, trace, secrets, password);
    }
    const std::vector<Request> requests = Requests(c, password, newPassword);
    const bool progress = !c.trace && !c.jsonLines && c.TargetCount() > 1 && isatty(STDERR_FILENO);

    const auto show = [&](const TargetResult& r) { return !c.failedOnly || !r.Succeeded(); };
    std::vector<Judgement> judgements;
    std::vector<TargetResult> written;  // write: each clock's result from its steps
    std::size_t asked = 1;
    if (c.Serial()) {
        SerialRunner runner(trace, secrets);
        std::string error;
        if (!runner.Open(*c.serial, error)) {
            PrintToStderr(error);
            return kExitFailed;
        }
        if (c.command == CommandKind::Write) {
            written.push_back(WriteOverSerial(runner, c.serial->device.toStdString(),
                                              WriteOptionsOf(c, password),
                                              [] { return interrupt::Count() > 0; }));
        } else {
            judgements.push_back(runner.Run(requests, [] { return interrupt::Count() > 0; }));
        }
    } else {
        asked = endpoints.size();
        if (!transport.Rebind(c.localPort) && c.localPort != 0) {
            // As the window does: the requests go out all the same, from another port.
            PrintToStderr(
                "local UDP port " + std::to_string(c.localPort) +
                " is taken by another program (a copy of the window?): the requests go out from "
                "another port, and a clock that answers to port " +
                std::to_string(c.localPort) + " sends its replies to that program");
        }
        const std::size_t fits =
            std::max<std::size_t>(1, fleet.ReceiveBufferBytes() / kReceiveBytesPerReply);
        UdpRunner runner(transport, {c.timeoutMs, c.retries,
                                     static_cast<int>(std::min(parallel, fits)), c.rate});
        if (trace) {
            // Beside the datagram's own trace line: that it was not taken for a reply.
            runner.passedOver = [&trace](const links::Datagram& d, const std::string& why) {
                trace(ntp::trace::Now() + " udp " + ntp::FormatHostPort(d.senderIpv4, d.senderPort) +
                      " passed over: " + why);
            };
        }
        if (progress) {
            runner.progress = [](std::size_t done, std::size_t total) {
                if (done % 16 == 0 || done == total) {
                    std::fprintf(stderr, "\r%s", ProgressBar(done, total, 40).c_str());
                    if (done == total) std::fputc('\n', stderr);
                }
            };
        }
        // A write streams nothing while it runs: each clock's result comes from its three steps.
        if (c.jsonLines && c.command != CommandKind::Write) {
            runner.finished = [&](std::size_t target, const Judgement& j) {
                if (!Listed(c, j.outcome)) return;
                const TargetResult r = ResultOf(c, names[target], j);
                if (show(r)) PrintJsonLine(ResultToJson(r));
            };
        }
        // Ctrl-C: the first lets the exchanges in flight end, the second ends at once.
        QSocketNotifier wake(interrupt::WakeFd(), QSocketNotifier::Read);
        QObject::connect(&wake, &QSocketNotifier::activated, [&] {
            interrupt::Drain();
            if (interrupt::Count() == 1) {
                if (progress) std::fputc('\n', stderr);
                PrintToStderr("interrupted: nothing more is sent; waiting for the " +
                              std::to_string(runner.InFlight()) +
                              " exchanges in flight (Ctrl-C again ends at once)");
                runner.Stop();
            } else {
                runner.StopNow();
            }
        });
        if (c.command == CommandKind::Write) {
            written = WriteOverLan(runner, endpoints, names, WriteOptionsOf(c, password),
                                   [] { return interrupt::Count() > 0; });
        } else if (interrupt::Count() == 0) {
            judgements = runner.Run(endpoints, requests);
        } else {
            judgements.assign(endpoints.size(), Judgement{Outcome::NotStarted, "not started", {}});
        }
        if (c.jsonLines) {
            for (std::size_t i = 0; i < judgements.size(); ++i) {
                // The targets the run never reached (no line came for them while it ran).
                if (judgements[i].outcome != Outcome::NotStarted || !Listed(c, Outcome::NotStarted))
                    continue;
                const TargetResult r = ResultOf(c, names[i], judgements[i]);
                if (show(r)) PrintJsonLine(ResultToJson(r));
            }
        }
    }
    const bool interrupted = interrupt::Count() > 0;
    std::vector<TargetResult> results;
    std::size_t notAsked = 0;
    for (std::size_t i = 0; i < judgements.size(); ++i) {
        notAsked += judgements[i].outcome == Outcome::NotStarted;
        if (!Listed(c, judgements[i].outcome)) continue;
        results.push_back(ResultOf(c, names[i], judgements[i]));  // details masked
    }
    for (TargetResult& r : written) {
        r.detail = MaskedSecrets(std::move(r.detail));
        notAsked += r.outcome == Outcome::NotStarted;
        results.push_back(std::move(r));
    }
    // The last exchange is over and the details are masked: the passwords go.
    SecretStore::Get().Wipe();
    // What the table and the JSON show: every result, or with --failed-only those not ok.
    std::vector<TargetResult> failed;
    if (c.failedOnly) {
        for (const TargetResult& r : results) {
            if (show(r)) failed.push_back(r);
        }
    }
    const std::vector<TargetResult>& shown = c.failedOnly ? failed : results;
    std::string summary = Summary(c.command, results, asked);
    if (c.command == CommandKind::Scan && interrupted) {
        summary += "; interrupted: " + std::to_string(notAsked) + " addresses not asked";
    }
    const int exit = interrupted ? interrupt::kExitInterrupted : ExitStatus(c.command, results);
    if (!c.hostsOut.isEmpty()) WriteHostsOut(c, results);
    if (c.jsonLines) {
        if (c.command == CommandKind::Write) {
            for (const TargetResult& r : shown) PrintJsonLine(ResultToJson(r));
        }
        PrintJsonLine(SummaryJson(results, asked, exit));
        PrintToStderr(summary);
    } else if (c.json) {
        std::fputs(QJsonDocument(ResultsToJson(shown)).toJson().constData(), stdout);
        PrintToStderr(summary);
    } else {
        std::fputs(Table(c.command, shown).c_str(), stdout);
        std::printf("%s\n", summary.c_str());
    }
    return exit;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt's own event loop rather than GLib's: the tool needs no GLib integration, and its loop
    // wakes for every batch of replies of a fleet.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("ntpclock-cli");
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Ctrl-C is counted from here on: at the password prompt it ends the run with the terminal
    // as it was; during the exchanges the results are printed all the same.
    interrupt::Install();
    try {
        const Config config = ParseCommandLine(arguments);
        if (config.command == CommandKind::Help) {
            std::fputs((config.helpFor ? HelpText(*config.helpFor) : HelpText()).c_str(), stdout);
            return kExitOk;
        }
        if (config.command == CommandKind::Version) {
            std::printf("ntpclock-cli %s\n", NTPCLOCK_VERSION);
            return kExitOk;
        }
        return Run(config);
    } catch (const PlanProblems& e) {
        for (const std::string& line : e.lines) PrintToStderr(line);
        return kExitUsage;
    } catch (const UsageError& e) {
        SecretStore::Get().Wipe();
        PrintToStderr(e.what());
        return kExitUsage;
    } catch (const Interrupted& e) {
        SecretStore::Get().Wipe();
        PrintToStderr(e.what());
        return interrupt::kExitInterrupted;
    }
}
