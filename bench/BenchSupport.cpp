/*
 * Starts and times child programs, picks UDP ports for them and counts the answers of UDP peers.
 * SimulatedFleet ties the pieces together: it takes a port from FreePort, starts the simulator
 * through Spawn, waits until an address at each end of the range answers, and only then writes the
 * hosts file, whose path doubles as the sign of success. RunMeasured also starts its program
 * through Spawn but collects the child itself, to get its resource usage. Whoever calls Spawn owns
 * the process id and has to wait for it, for example through Stop.
 */
#include "BenchSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

extern char** environ;

namespace bench {

namespace {

// Takes both arguments in host byte order and swaps them here, so callers can count addresses up
// as plain integers.
sockaddr_in Address(std::uint32_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

}  // namespace

// The monotonic clock ignores changes to the system time; only differences between two calls mean
// anything.
double Seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::uint16_t FreePort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    // Port 0 lets the kernel choose; getsockname then reads the choice back into the same
    // structure.
    sockaddr_in a = Address(INADDR_LOOPBACK, 0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

pid_t Spawn(const std::vector<std::string>& args, bool quiet) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawn wants writable strings, and argv points into this copy, so it must stay
    // unchanged until the call is over.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Reaping the child also adds its usage to what ChildrenPeakMb reads.
    waitpid(pid, nullptr, 0);
}

Measured RunMeasured(const std::vector<std::string>& argv, bool quiet) {
    Measured m;
    const double start = Seconds();
    const pid_t pid = Spawn(argv, quiet);
    if (pid <= 0) return m;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would mix in those waited for
    // earlier.
    if (wait4(pid, &status, 0, &usage) != pid) return m;
    m.seconds = Seconds() - start;
    // Linux reports ru_maxrss in kilobytes: 51200 becomes 50 MB.
    m.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    m.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

std::size_t AnswerLength(std::uint32_t address, std::uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = Address(address, port);
    ssize_t length = 0;
    // The request is sent anew on each attempt, since one sent before the peer has bound its port
    // is lost. 100 waits of 50 ms make about 5 s at most.
    for (int attempt = 0; attempt < 100 && length <= 0; ++attempt) {
        sendto(s, kReadAll, sizeof kReadAll, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 50) == 1) {
            std::uint8_t buffer[2048];
            length = recv(s, buffer, sizeof buffer, 0);
        }
    }
    close(s);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool WaitForAnswer(std::uint32_t address, std::uint16_t port) {
    return AnswerLength(address, port) > 0;
}

double Rate(std::uint32_t address, std::uint16_t port, int clients, int inFlight, double seconds) {
    // Lost on the way: after this long without an answer a client takes its requests for lost
    // and sends its window again.
    constexpr double kLost = 0.02;
    const sockaddr_in to = Address(address, port);
    std::vector<int> sockets(static_cast<std::size_t>(clients));
    std::vector<pollfd> polls;
    std::vector<double> lastAnswer(sockets.size());
    std::vector<int> outstanding(sockets.size(), 0);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        // Non-blocking, because the receive loop below reads until the socket is empty and would
        // otherwise hang there.
        sockets[i] = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        polls.push_back({sockets[i], POLLIN, 0});
    }
    // Tops a client's requests in flight up to inFlight (a late answer to a request taken for
    // lost counts, but sends nothing more).
    const auto fill = [&](std::size_t i) {
        for (; outstanding[i] < inFlight; ++outstanding[i]) {
            sendto(sockets[i], kReadAll, sizeof kReadAll, 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to);
        }
    };
    const double start = Seconds();
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        fill(i);
        lastAnswer[i] = start;
    }
    const double warmUp = start + 0.05;
    const double end = warmUp + seconds;
    long answers = 0;
    std::uint8_t buffer[2048];
    for (double now = start; now < end; now = Seconds()) {
        // The 5 ms limit keeps the loss check and the end time working while no answers arrive.
        if (poll(polls.data(), polls.size(), 5) < 0) break;
        now = Seconds();
        for (std::size_t i = 0; i < polls.size(); ++i) {
            if (polls[i].revents & POLLIN) {
                while (recv(sockets[i], buffer, sizeof buffer, 0) > 0) {
                    if (now >= warmUp) ++answers;
                    lastAnswer[i] = now;
                    // One answer frees one place and fill uses it at once: with inFlight 4 the
                    // count goes 4, 3, 4.
                    outstanding[i] = std::max(0, outstanding[i] - 1);
                    fill(i);
                }
            } else if (now - lastAnswer[i] > kLost) {
                // Zeroing the count makes fill send a whole window; the new time below gives that
                // window its own 20 ms before it is taken for lost.
                outstanding[i] = 0;
                fill(i);
                lastAnswer[i] = now;
            }
        }
    }
    for (const int s : sockets) close(s);
    return static_cast<double>(answers) / seconds;
}

double ChildrenPeakMb() {
    rusage usage{};
    // This is the largest single child, not a sum, so it never falls during the process.
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string Dotted(std::uint32_t a) {
    return std::to_string(a >> 24) + '.' + std::to_string(a >> 16 & 0xFF) + '.' +
           std::to_string(a >> 8 & 0xFF) + '.' + std::to_string(a & 0xFF);
}

std::string HostsFile(const char* what, std::uint32_t first, int count, std::uint16_t port) {
    std::string path = std::string("/tmp/") + what + "-hosts-XXXXXX";
    // mkstemp puts the real name into path in place of the X's.
    const int fd = mkstemp(path.data());
    std::string text = "# " + std::to_string(count) + " clocks\n";
    for (std::uint32_t a = first; a < first + static_cast<std::uint32_t>(count); ++a) {
        text += Dotted(a) + ':' + std::to_string(port) + '\n';
    }
    // A short write counts as a failure, so a partial list is never handed out.
    const bool written =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the hosts file\n", what);
        unlink(path.c_str());
        return "";
    }
    return path;
}

SimulatedFleet::SimulatedFleet(const char* what, const char* simPath, std::uint32_t from, int count)
    : first(from), last(from + static_cast<std::uint32_t>(count) - 1), port(FreePort()) {
    sim_ = Spawn({simPath, "--addresses", Dotted(first) + '-' + Dotted(last), "--port",
                  std::to_string(port)});
    if (!WaitForAnswer(first, port) || !WaitForAnswer(last, port)) {
        std::fprintf(stderr, "%s: the simulated clocks do not answer\n", what);
        return;
    }
    hosts = HostsFile(what, first, count, port);
}

// Also runs after the constructor gave up early: the simulator is then stopped, and the empty path
// means there is no file to remove.
SimulatedFleet::~SimulatedFleet() {
    if (sim_ > 0) Stop(sim_);
    if (!hosts.empty()) unlink(hosts.c_str());
}

// Sorts its own copy, leaving the caller's order alone. An even count averages the middle two: 4,
// 1, 3, 2 gives 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench
