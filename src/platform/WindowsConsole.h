#pragma once
// The console of a program on Windows. A GUI program has none of its own: when started from one,
// it writes its --help, --version and --trace output there. And a console reads the bytes
// written to it in its own code page (an OEM one, 866 or 437), while the programs' texts are
// UTF-8: they reach a console as UTF-16.

#include <cstdio>
#include <string_view>

namespace platform {

// Takes the console of the process that started this one for stdout and stderr where they are
// not already redirected (to a file or a pipe); without such a console nothing changes.
void AttachParentConsole();

// Writes the UTF-8 text to stream: to a Windows console as UTF-16, to a pipe or a file (and on
// Linux) the bytes as they are. False when it could not be written.
#ifdef _WIN32
bool WriteText(std::FILE* stream, std::string_view text);
#else
inline bool WriteText(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}
#endif

}  // namespace platform
