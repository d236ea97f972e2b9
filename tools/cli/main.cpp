// ntpclock-cli: one clock or a whole building from the command line.

#include <unistd.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Exchange.h"
#include "FleetSocket.h"
#include "Options.h"
#include "Profile.h"
#include "Report.h"
#include "Secrets.h"
#include "SerialRunner.h"
#include "Text.h"
#include "UdpRunner.h"
#include "links/TracedTransports.h"
#include "protocol/Errors.h"

namespace {

using namespace cli;

// One line on stderr; a control character from the user's input cannot break it.
void PrintToStderr(const std::string& line) {
    std::fprintf(stderr, "ntpclock-cli: %s\n", EscapedControls(line).c_str());
}

std::vector<Request> Requests(const Config& c, const std::string& password,
                              const std::string& newPassword) {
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
        case CommandKind::Help:
        case CommandKind::Version:
            break;
    }
    // Every frame is built once here, so that a value no frame can carry stops the run before
    // anything is sent.
    for (const Request& r : requests) {
        try {
            FrameBytes(r, c.Serial() ? ntp::Link::Serial : ntp::Link::Lan);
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
            names.push_back(FormatIpv4(static_cast<std::uint32_t>(a)) + ':' +
                            std::to_string(c.port));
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
    r.detail = std::move(j.detail);
    r.values = std::move(j.values);
    if (c.command == CommandKind::Verify && r.outcome == Outcome::Ok && r.values) {
        r.differences = Compare(*r.values, c.values);
        r.differs = !r.differences.empty();
        if (r.differs) r.detail = std::to_string(r.differences.size()) + " differ";
    }
    if (c.command == CommandKind::Verify) r.values.reset();
    return r;
}

int Run(const Config& c) {
    for (const std::string& note : c.notes) PrintToStderr(note);
    // Room for every reply in flight twice over (late replies, retries). The system may grant
    // less (net.core.rmem_max); then fewer exchanges are in flight at once.
    const auto parallel = static_cast<std::size_t>(c.parallel);
    auto socket = std::make_unique<FleetSocket>(
        std::max<std::size_t>(256 * 1024, 2 * parallel * kReceiveBytesPerReply));
    FleetSocket& fleet = *socket;
    // --trace: every datagram and every serial read and write, through the links' traced
    // transports, as the window traces them.
    const links::TraceSink trace = c.trace ? links::TraceSink([](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
    })
                                           : links::TraceSink();
    std::unique_ptr<links::UdpTransport> traced;
    if (trace) traced = std::make_unique<links::TracedUdpTransport>(std::move(socket), trace);
    links::UdpTransport& transport = traced ? *traced : fleet;
    // Every address is looked up before the password is asked: a host that cannot be resolved
    // ends the run without the operator typing a password for nothing.
    std::vector<std::string> names;
    const std::vector<Endpoint> endpoints =
        c.Serial() ? std::vector<Endpoint>() : Endpoints(c, transport, names);
    const std::string password = c.NeedsPassword() ? CurrentPassword(c) : std::string();
    const std::string newPassword = c.command == CommandKind::Passwd ? NewPassword(c) : "";
    const std::vector<Request> requests = Requests(c, password, newPassword);
    const bool progress = !c.trace && c.TargetCount() > 1 && isatty(STDERR_FILENO);

    std::vector<TargetResult> results;
    std::size_t asked = 1;
    if (c.Serial()) {
        SerialRunner runner(trace);
        std::string error;
        if (!runner.Open(*c.serial, error)) {
            PrintToStderr(error);
            return kExitFailed;
        }
        results.push_back(ResultOf(c, c.serial->device.toStdString(), runner.Run(requests)));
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
        if (progress) {
            runner.progress = [](std::size_t done, std::size_t total) {
                if (done % 16 == 0 || done == total) {
                    std::fprintf(stderr, "\r%s", ProgressBar(done, total, 40).c_str());
                    if (done == total) std::fputc('\n', stderr);
                }
            };
        }
        const std::vector<Judgement> judgements = runner.Run(endpoints, requests);
        for (std::size_t i = 0; i < judgements.size(); ++i) {
            if (c.command == CommandKind::Scan && judgements[i].outcome == Outcome::NoAnswer) {
                continue;
            }
            results.push_back(ResultOf(c, names[i], judgements[i]));
        }
    }

    const std::string summary = Summary(c.command, results, asked);
    if (c.json) {
        std::fputs(QJsonDocument(ResultsToJson(results)).toJson().constData(), stdout);
        PrintToStderr(summary);
    } else {
        std::fputs(Table(c.command, results).c_str(), stdout);
        std::printf("%s\n", summary.c_str());
    }
    return ExitStatus(c.command, results);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("ntpclock-cli");
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    try {
        const Config config = ParseCommandLine(arguments);
        if (config.command == CommandKind::Help) {
            std::fputs(HelpText().c_str(), stdout);
            return kExitOk;
        }
        if (config.command == CommandKind::Version) {
            std::printf("ntpclock-cli %s\n", NTPCLOCK_VERSION);
            return kExitOk;
        }
        return Run(config);
    } catch (const UsageError& e) {
        PrintToStderr(e.what());
        return kExitUsage;
    }
}
