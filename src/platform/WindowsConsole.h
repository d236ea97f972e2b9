#pragma once
// The console of a Windows program. A GUI program has none of its own: when started from one, it
// writes its --help, --version and --trace output there. And a console reads the bytes written
// to it in its own code page (an OEM one, 866 or 437), while the programs write UTF-8.

namespace platform {

// Takes the console of the process that started this one for stdout and stderr where they are
// not already redirected (to a file or a pipe), and has it read UTF-8 (UseUtf8Console); without
// such a console nothing changes.
void AttachParentConsole();

// Where stdout or stderr is a console, its output code page is UTF-8 until the program ends, and
// then the console's own again; a pipe or a file gets the same UTF-8 bytes either way.
void UseUtf8Console();

}  // namespace platform
