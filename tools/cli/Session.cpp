#include "Session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Output.h"
#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/Stop.h"
#include "fleet/Targets.h"
#include "fleet/Text.h"
#include "platform/Interrupt.h"
#include "platform/WindowsConsole.h"
#include "protocol/Errors.h"
#include "protocol/FrameTrace.h"
#include "protocol/HostText.h"

namespace cli {

using fleet::Config;
using fleet::Endpoint;
using fleet::Target;
using fleet::UdpRunner;
using fleet::UsageError;

namespace {

// Every target's address, looked up before anything is sent.
std::vector<Endpoint> Endpoints(const Config& c, links::UdpTransport& transport,
                                std::vector<std::string>& names) {
    std::vector<Endpoint> endpoints;
    endpoints.reserve(c.TargetCount());
    names.reserve(c.TargetCount());
    if (c.range) {
        // The addresses no one clock holds lie at the ends of the address space: a range holds
        // one only at its first or last address.
        for (const std::uint32_t end : {c.range->first, c.range->last}) {
            if (const auto why = fleet::NotOneClock(end)) {
                throw UsageError("the range holds " + ntp::FormatIpv4(end) + ", " +
                                 std::string(*why) + ": nothing sent");
            }
        }
        for (std::uint64_t a = c.range->first; a <= c.range->last; ++a) {
            endpoints.push_back({static_cast<std::uint32_t>(a), c.port});
            names.push_back(ntp::FormatHostPort(static_cast<std::uint32_t>(a), c.port));
        }
        return endpoints;
    }
    for (const Target& t : c.targets) {
        std::optional<std::uint32_t> address = fleet::ParseIpv4(t.host);
        if (!address) address = transport.Lookup(QString::fromStdString(t.host));
        if (!address) throw UsageError("host '" + t.host + "' cannot be resolved");
        // A datagram to it reaches every listener (a password with it) or none: one clock only.
        if (const auto why = fleet::NotOneClock(*address)) {
            throw UsageError("host '" + t.host + "' is " + std::string(*why) +
                             ", not one clock's: nothing sent");
        }
        endpoints.push_back({*address, t.port});
        names.push_back(t.Name());
    }
    return endpoints;
}

// --trace: every datagram and every serial read and write, through the links' traced
// transports, as the window traces them; the passwords held are masked wherever they occur.
links::TraceSink TraceOf(const Config& c) {
    if (!c.trace) return {};
    return [](const std::string& line) {
        // The frames are masked by the trace itself; a passed-over line may quote a clock's bytes.
        platform::WriteText(stderr, fleet::MaskedSecrets(line) + '\n');
    };
}

void ShowProgress(std::size_t done, std::size_t total) {
    if (done % 16 == 0 || done == total) {
        std::fprintf(stderr, "\r%s", fleet::ProgressBar(done, total, 40).c_str());
        if (done == total) std::fputc('\n', stderr);
    }
}

}  // namespace

Session::Session(const Config& c)
    : config(c), trace(TraceOf(c)), secrets([] { return fleet::SecretStore::Get().Held(); }) {
    // Room for every reply in flight twice over (late replies, retries). The system may grant
    // less (net.core.rmem_max); then fewer exchanges are in flight at once.
    const auto parallel = static_cast<std::size_t>(c.parallel);
    auto socket = std::make_unique<fleet::FleetSocket>(
        std::max<std::size_t>(256 * 1024, 2 * parallel * fleet::kReceiveBytesPerReply));
    socket_ = socket.get();
    if (trace) {
        owned_ = std::make_unique<links::TracedUdpTransport>(std::move(socket), trace, secrets);
    } else {
        owned_ = std::move(socket);
    }
    transport_ = owned_.get();
}

Session::~Session() = default;

void Session::Prepare() {
    if (config.Serial()) {
        names = TargetNames(config);
    } else {
        endpoints = Endpoints(config, *transport_, names);
    }
    // Ctrl-C while the names were looked up: nothing has been sent, nothing is asked.
    if (Stopped()) throw fleet::Interrupted("interrupted: nothing sent");
    if (config.NeedsPassword()) password = fleet::CurrentPassword(config);
    if (config.command == fleet::CommandKind::Passwd) newPassword = fleet::NewPassword(config);
}

bool Session::Stopped() {
    return platform::interrupt::Count() > 0;
}

SignalStop::SignalStop()
    : watch_([this] {
          if (onStop) onStop();
      }) {}

int SignalStop::Count() const {
    return platform::interrupt::Count();
}

const char* SignalStop::What() const {
    return platform::interrupt::FirstName();
}

void Session::BindLocalPort(const std::string& whenTaken) {
    if (!transport_->Rebind(config.localPort) && config.localPort != 0) {
        PrintToStderr("local UDP port " + std::to_string(config.localPort) +
                      " is taken by another program" + whenTaken);
    }
}

void Session::WithLanRunner(const std::function<void(UdpRunner&)>& body) {
    const Config& c = config;
    // As the window does: the requests go out all the same, from another port.
    BindLocalPort(
        " (a copy of the window?): the requests go out from another port, and a clock "
        "that answers to port " +
        std::to_string(c.localPort) + " sends its replies to that program");
    const std::size_t fits =
        std::max<std::size_t>(1, socket_->ReceiveBufferBytes() / fleet::kReceiveBytesPerReply);
    UdpRunner runner(
        *transport_,
        {c.timeoutMs, c.retries,
         static_cast<int>(std::min(static_cast<std::size_t>(c.parallel), fits)), c.rate});
    if (trace) {
        // Beside the datagram's own trace line: that it was not taken for a reply.
        runner.passedOver = [this](const links::Datagram& d, const std::string& why) {
            trace(ntp::trace::Now() + " udp " + ntp::FormatHostPort(d.senderIpv4, d.senderPort) +
                  " passed over: " + why);
        };
    }
    const bool progress = !c.trace && !c.jsonLines && c.TargetCount() > 1 && isatty(STDERR_FILENO);
    if (progress) runner.progress = ShowProgress;
    const platform::interrupt::Watch watch([&] {
        if (platform::interrupt::Count() == 1) {
            if (progress) std::fputc('\n', stderr);
            PrintToStderr("interrupted: nothing more is sent; waiting for the " +
                          std::to_string(runner.InFlight()) +
                          " exchanges in flight (Ctrl-C again ends at once)");
            runner.Stop();
        } else {
            runner.StopNow();
        }
    });
    body(runner);
}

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

std::vector<fleet::Request> Checked(const Config& c, std::vector<fleet::Request> requests) {
    for (const fleet::Request& r : requests) {
        try {
            fleet::Bytes frame =
                fleet::FrameBytes(r, c.Serial() ? ntp::Link::Serial : ntp::Link::Lan);
            fleet::Wipe(frame);
        } catch (const ntp::FrameError& e) {
            throw UsageError(r.Name() + ": " + e.what());
        }
    }
    return requests;
}

}  // namespace cli
