#pragma once
// The console of a command-line program: the operator's Enter awaited, and a file's data written
// through to the disk, and a file held by one program at a time.

namespace platform {

enum class ConsoleInput { Enter, Stop, End };

// Waits for Enter on standard input: Enter; Stop once Ctrl-C has come (interrupt::Count, also
// while waiting); End when the input ends.
ConsoleInput WaitForEnter();

// Writes what the system holds of the open file fd through to the disk; false when it cannot.
bool SyncToDisk(int fd);

// Takes the lock of the open file fd for this process without waiting (released when the file is
// closed); false when another process holds it.
bool TryLockFile(int fd);

}  // namespace platform
