#include "platform/Interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform::interrupt {

namespace {

std::atomic<int> count{0};
std::atomic<int> first{0};  // the first signal's number
int pipeFds[2] = {-1, -1};

void Counted(int signal) {
    const int saved = errno;
    int none = 0;
    first.compare_exchange_strong(none, signal);
    count.fetch_add(1);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

void Install() {
    if (pipeFds[0] >= 0) return;
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) pipeFds[0] = pipeFds[1] = -1;
    struct sigaction action {};
    action.sa_handler = Counted;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read at the prompt returns
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

int Count() {
    return count.load();
}

const char* FirstName() {
    switch (first.load()) {
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "Ctrl-C";
    }
}

int WakeFd() {
    return pipeFds[0];
}

void Drain() {
    char bytes[64];
    while (pipeFds[0] >= 0 && read(pipeFds[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace platform::interrupt
