#include "Session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Output.h"
#include "fleet/Judging.h"
#include "fleet/LanTargets.h"
#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/Stop.h"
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
    auto socket = std::make_unique<fleet::FleetSocket>(fleet::ReceiveBytesFor(c.parallel));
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
        endpoints =
            fleet::LanEndpoints(config.targets, config.range, config.port, *transport_, names);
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
    BindLocalPort(fleet::LocalPortTakenText(c.localPort));
    UdpRunner runner(*transport_, fleet::LanRunSettings(c.timeoutMs, c.retries, c.parallel, c.rate,
                                                        socket_->ReceiveBufferBytes()));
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
    return fleet::Checked(c.Serial() ? ntp::Link::Serial : ntp::Link::Lan, std::move(requests));
}

}  // namespace cli
