#include "platform/Console.h"

#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Interrupt.h"

namespace platform {

ConsoleInput WaitForEnter() {
    for (;;) {
        if (interrupt::Count() > 0) return ConsoleInput::Stop;
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupt::WakeFd(), POLLIN, 0}};
        const int ready = poll(p, interrupt::WakeFd() >= 0 ? 2 : 1, 200);
        if (ready < 0 && errno != EINTR) return ConsoleInput::End;
        if (ready <= 0 || !(p[0].revents & (POLLIN | POLLHUP))) continue;
        char ch = 0;
        const ssize_t n = read(STDIN_FILENO, &ch, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ConsoleInput::End;
        if (ch == '\n') return ConsoleInput::Enter;
    }
}

bool SyncToDisk(int fd) {
    return fsync(fd) == 0;
}

bool TryLockFile(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace platform
