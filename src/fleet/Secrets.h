#pragma once
// Passwords: from the environment, a file, or the terminal without echo; never from the command
// line, never printed. Both passwords of a run live in one buffer (a page locked in memory and
// left out of core files; while it holds a password the process makes no core file at all),
// wiped after the last exchange and at exit.

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/Request.h"

namespace fleet {

inline constexpr const char* kPasswordVariable = "NTPCLOCK_PASSWORD";
// The longest first line a password file or the prompt may give: a password is at most 8
// characters; anything much longer is not a password file.
inline constexpr std::size_t kPasswordLineBound = 256;
// How long a password file that is a FIFO may keep the tool waiting for its writer.
inline constexpr int kPasswordFileWaitMs = 10000;

class SecretStore {
  public:
    static SecretStore& Get();
    std::string_view Current() const;
    std::string_view New() const;
    // The passwords held now (for the trace, which masks them wherever they occur).
    std::vector<std::string_view> Held() const;
    // Overwrites both; the process stays without core files.
    void Wipe();

    void SetCurrent(std::string_view password);
    void SetNew(std::string_view password);

  private:
    SecretStore();
    void Set(std::size_t slot, std::string_view password);
    std::string_view Slot(std::size_t slot) const;
    unsigned char* page_ = nullptr;
};

// The text with every occurrence of a password held written as ******** (a clock's bytes quoted
// in a message may hold one).
std::string MaskedSecrets(std::string text);
// One line on standard error after "ntpclock-cli: ", the one printer of the tool's messages:
// every password held masked as above, every byte that may not be shown as \xNN (a control
// character from the user's input or a clock's reply cannot break the line).
void PrintToStderr(const std::string& line);

// The current write password into the store: --password-file, else NTPCLOCK_PASSWORD, else a
// prompt on the terminal. Throws UsageError when none can be had, when it is empty or not a
// password the clock takes, and for a password file that others may read; Interrupted when the
// prompt is left with Ctrl-C.
std::string_view CurrentPassword(const Config& config);
// The new password of passwd into the store: --new-password-file, else asked twice on the
// terminal.
std::string_view NewPassword(const Config& config);

// The first line of a password file (for the tests and the fuzz target): checks as above, at
// most kPasswordLineBound bytes, line break taken off. The result is a plain string: callers wipe
// it. Throws UsageError.
std::string PasswordFileLine(const QString& path, const char* what, int waitMs);

}  // namespace fleet
