#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/Console.h"
#include "platform/Interrupt.h"

namespace platform {

// On Windows a Ctrl-C ends a console read as it comes; the handler has counted it by then.
ConsoleInput WaitForEnter() {
    for (;;) {
        if (interrupt::Count() > 0) return ConsoleInput::Stop;
        const int ch = std::getchar();
        if (interrupt::Count() > 0) return ConsoleInput::Stop;
        if (ch == EOF) return ConsoleInput::End;
        if (ch == '\n') return ConsoleInput::Enter;
    }
}

// The C runtime's name for writing a file's data through to the disk.
bool SyncToDisk(int fd) {
    return _commit(fd) == 0;
}

bool TryLockFile(int fd) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) return false;
    // One byte far beyond the end: the lock keeps another process from taking it, as flock does,
    // and not from reading the file (a lock on its bytes would).
    OVERLAPPED beyond{};
    beyond.Offset = MAXDWORD;
    beyond.OffsetHigh = 0x7FFFFFFF;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &beyond) != 0;
}

}  // namespace platform
