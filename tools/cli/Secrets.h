#pragma once
// Passwords: from the environment, a file, or the terminal without echo; never from the command
// line, never printed.

#include <QString>
#include <string>

#include "Options.h"

namespace cli {

inline constexpr const char* kPasswordVariable = "NTPCLOCK_PASSWORD";

// The current write password: --password-file, else NTPCLOCK_PASSWORD (an empty value is the
// empty password), else a prompt on the terminal. Throws UsageError when none can be had or it
// is not a password the clock takes.
std::string CurrentPassword(const Config& config);
// The new password of passwd: --new-password-file, else asked twice on the terminal.
std::string NewPassword(const Config& config);

}  // namespace cli
