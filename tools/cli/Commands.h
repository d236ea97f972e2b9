#pragma once
// The commands of ntpclock-cli, one unit each: each runs its command and returns the exit
// status; those that send frames also give them for --dry-run.

#include <string_view>
#include <vector>

#include "fleet/Exchange.h"
#include "fleet/Request.h"

namespace cli {

int RunRead(const fleet::Config& c);
int RunWrite(const fleet::Config& c);
int RunVerify(const fleet::Config& c);
int RunSetDefaults(const fleet::Config& c);
int RunPasswd(const fleet::Config& c);
int RunScan(const fleet::Config& c);
int RunCommission(const fleet::Config& c);

// The read-all that read, verify and scan send.
std::vector<fleet::Request> ReadRequests(const fleet::Config& c, std::string_view password);

// The frames each target gets, with password stand-ing in for the passwords.
std::vector<fleet::Bytes> ReadFrames(const fleet::Config& c, std::string_view password);
// A write's frames as the write makes them: the read, all twelve values (the clock's own, read
// first, where nothing is given: shown as '?'), and the read-back.
std::vector<fleet::Bytes> WriteFrames(const fleet::Config& c, std::string_view password);
std::vector<fleet::Bytes> SetDefaultsFrames(const fleet::Config& c, std::string_view password);
std::vector<fleet::Bytes> PasswdFrames(const fleet::Config& c, std::string_view password);

// --dry-run: the frames each target would get, as the trace shows them (password fields
// masked); nothing is sent, no password asked and no name looked up.
int DryRun(const fleet::Config& c,
           std::vector<fleet::Bytes> (*frames)(const fleet::Config&, std::string_view));

}  // namespace cli
