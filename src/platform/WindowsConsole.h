#pragma once
// A Windows GUI program has no console of its own: when started from one, it writes its
// --help, --version and --trace output there.

namespace platform {

// Takes the console of the process that started this one for stdout and stderr where they are
// not already redirected (to a file or a pipe); without such a console nothing changes.
void AttachParentConsole();

}  // namespace platform
