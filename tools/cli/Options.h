#pragma once
// The command line of ntpclock-cli: commands, targets, values, and the guardrails that refuse a
// dangerous or malformed request before anything is sent (Qt Core; no sockets).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fleet/Request.h"

namespace cli {

// Reads the arguments (without the program name). Reads the hosts and profile files it names
// ("-" for the hosts: standard input). Throws UsageError.
fleet::Config ParseCommandLine(const QStringList& arguments);

// The --help text: every command with an example, every option.
std::string HelpText();
// The help of one command: what it does, an example, the options it takes.
std::string HelpText(fleet::CommandKind command);

// The targets that did not end ok in an earlier result of --json or --json-lines (the text of
// that output), as HOST:PORT; throws UsageError.
std::vector<fleet::Target> FailedTargets(const QByteArray& result, std::uint16_t defaultPort);

}  // namespace cli
