#pragma once
// The building's actions on many clocks at once, over the LAN, through the fleet library exactly
// as ntpclock-cli makes them: the same requests, the same judging of each target, the same write
// steps (read, profile laid over it, one combined frame, read-back), one socket on the tool's
// local port. A run goes through the runner's event loop; the window stays responsive meanwhile.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/FleetSocket.h"
#include "fleet/Result.h"
#include "fleet/Targets.h"
#include "fleet/UdpRunner.h"
#include "protocol/Evaluation.h"

namespace building {

enum class Action { Read, Write, Verify, SetDefaults, Passwd, Scan };

// How the clocks are reached (the command line's --port, --timeout, --local-port).
struct LinkOptions {
    std::uint16_t port = fleet::kDefaultPort;  // of targets given without one
    int timeoutMs = 500;
    std::uint16_t localPort = ntp::kLocalUdpPort;
    int retries = 0;
    int parallel = 256;
};

// What one run is given.
struct Job {
    Action action = Action::Read;
    std::vector<fleet::Endpoint> endpoints;
    std::vector<std::string> names;  // as the results name the targets
    fleet::ParameterSet values;      // write: what to write; verify: what to expect
    bool nonVolatile = true;
    double rate = 0;  // targets started per second, 0: no limit (the scan's)
};

class Runner {
  public:
    explicit Runner(const LinkOptions& options);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    const LinkOptions& Options() const { return options_; }

    // Binds the local port; the message to show when another program holds it (the requests
    // then go out from another port), else empty.
    QString BindLocalPort();

    // The targets' endpoints and names (a name looked up); throws fleet::UsageError.
    std::vector<fleet::Endpoint> Endpoints(const std::vector<fleet::Target>& targets,
                                           std::vector<std::string>& names);
    std::vector<fleet::Endpoint> Endpoints(const fleet::AddressRange& range, std::uint16_t port,
                                           std::vector<std::string>& names);

    // Told of each target's result as it ends (read, verify, set-defaults, passwd, scan; a
    // write's results come at its end), and of the progress of the step running.
    std::function<void(std::size_t target, const fleet::TargetResult& result)> finished;
    std::function<void(std::size_t done, std::size_t total)> progress;

    // Runs the job with the passwords the store holds (fleet::SecretStore) and wipes them at its
    // end; one result per endpoint (a scan's too), details masked.
    std::vector<fleet::TargetResult> Run(const Job& job);

    // The first call: nothing new is sent, the exchanges in flight end; the second: the run ends
    // at once. What follows a run's end is no stop.
    void Stop();
    int Stops() const { return stops_; }
    bool Running() const { return runner_ != nullptr; }
    std::size_t InFlight() const { return runner_ ? runner_->InFlight() : 0; }

  private:
    LinkOptions options_;
    std::unique_ptr<fleet::FleetSocket> socket_;
    fleet::UdpRunner* runner_ = nullptr;  // while a run goes on
    int stops_ = 0;
};

// Whether the action sends the write password.
bool NeedsPassword(Action action);

}  // namespace building
