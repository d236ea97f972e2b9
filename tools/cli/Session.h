#pragma once
// What every command that talks to clocks sets up the same way: the socket (traced with
// --trace), the targets' addresses and names, the passwords, the LAN runner as the options say,
// and Ctrl-C.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/FleetSocket.h"
#include "fleet/Request.h"
#include "fleet/Stop.h"
#include "fleet/UdpRunner.h"
#include "links/TracedTransports.h"
#include "platform/Interrupt.h"

namespace cli {

// A run that cannot begin although the command line was right (the serial line cannot be
// opened): its message, and the exit status of a failed run.
class RunFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Session {
  public:
    explicit Session(const fleet::Config& c);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Looks up every target's address (before any password is asked: a host that cannot be
    // resolved ends the run without the operator typing a password for nothing), then asks the
    // passwords the command needs. Throws fleet::UsageError and fleet::Interrupted.
    void Prepare();

    // The local UDP port as --local-port asks; when another program holds it, says so (what
    // follows: the requests go out from another port).
    void BindLocalPort(const std::string& whenTaken);
    // Sets up the LAN runner (the local port, the in-flight limit the socket's buffer allows,
    // --trace's passed-over lines, the progress bar, Ctrl-C: the first lets the exchanges in
    // flight end, the second ends at once) and runs body with it.
    void WithLanRunner(const std::function<void(fleet::UdpRunner&)>& body);

    // Whether Ctrl-C has come.
    static bool Stopped();

    const fleet::Config& config;
    links::TraceSink trace;
    links::SecretSource secrets;
    std::vector<fleet::Endpoint> endpoints;  // LAN: every target's, in order
    std::vector<std::string> names;          // every target's, as the results show it
    // Views of the one buffer the passwords are kept in (fleet::SecretStore).
    std::string_view password;
    std::string_view newPassword;

    links::UdpTransport& Transport() { return *transport_; }

  private:
    fleet::FleetSocket* socket_ = nullptr;
    std::unique_ptr<links::UdpTransport> owned_;  // the socket, or the trace around it
    links::UdpTransport* transport_ = nullptr;
};

// The fleet's stop from the platform's count of Ctrl-C and its kin; onStop is called in the
// event loop as each comes.
class SignalStop final : public fleet::Stop {
  public:
    SignalStop();
    int Count() const override;
    const char* What() const override;

  private:
    platform::interrupt::Watch watch_;
};

// The names of the targets as the results show them, without looking anything up.
std::vector<std::string> TargetNames(const fleet::Config& c);

// Each request's frame built once, so that a value no frame can carry stops the run before
// anything is sent (fleet::UsageError naming the request).
std::vector<fleet::Request> Checked(const fleet::Config& c, std::vector<fleet::Request> requests);

}  // namespace cli
