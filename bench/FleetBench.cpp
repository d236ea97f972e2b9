// ntpclock-cli over a fleet of simulated clocks, at 1,000 and at 16,000 clocks: one ntpclock-sim
// answers on N loopback addresses
// (127.0.1.1 onwards, its exchange log on, to /dev/null), and `ntpclock-cli read --hosts FILE`
// reads them all, beside a bare request/answer loop over the same peers (one socket, the 5-byte
// read-all, waiting for every reply: the floor) with as many exchanges in flight as the tool's
// default --parallel, and `--parallel 1` beside the bare loop one at a time. Each is a process of
// its own, timed from its start to its end, with its own peak memory; the runs alternate and the
// medians are shown.
//
// Goals: ntpclock-cli read within 1.5 times the bare loop at 1,000 clocks and 1.3 times at 16,000,
// and under 50 MB at 16,000.
//
//   fleet_bench SIM CLI [--clocks N] [--runs N]     (one size; without --clocks both)
//   fleet_bench --floor PORT FIRST COUNT IN_FLIGHT      (the bare loop, as the benchmark runs it)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

constexpr std::uint32_t kFirst = 0x7F000101;  // 127.0.1.1
constexpr int kCliParallel = 256;             // ntpclock-cli's default --parallel
constexpr double kGoalMb = 50.0;

// The ratio ntpclock-cli may take beside the bare loop at a fleet's size.
double GoalRatio(int clocks) {
    return clocks >= 16000 ? 1.3 : 1.5;
}

std::string Dotted(std::uint32_t a) {
    return std::to_string(a >> 24) + '.' + std::to_string(a >> 16 & 0xFF) + '.' +
           std::to_string(a >> 8 & 0xFF) + '.' + std::to_string(a & 0xFF);
}

// The bare loop: keeps inFlight read-all requests out, each to the next peer, until every peer
// has answered; a request lost on the way is sent again after 200 ms. Exit status 0 when all
// answered within 30 s, and the number of requests sent again on stderr.
int Floor(std::uint16_t port, std::uint32_t first, int count, int inFlight) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const int buffer = 4 << 20;  // as much as the system allows
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::vector<char> answered(static_cast<std::size_t>(count), 0);
    std::vector<double> sentAt(static_cast<std::size_t>(count), 0);
    const auto send = [&](int i) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(first + static_cast<std::uint32_t>(i));
        sendto(s, bench::kReadAll, sizeof bench::kReadAll, 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to);
        sentAt[static_cast<std::size_t>(i)] = bench::Seconds();
    };
    int next = 0, outstanding = 0, done = 0, resent = 0;
    const double giveUp = bench::Seconds() + 30;
    std::uint8_t reply[2048];
    while (done < count && bench::Seconds() < giveUp) {
        while (outstanding < inFlight && next < count) {
            send(next++);
            ++outstanding;
        }
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 20) == 0) {
            const double now = bench::Seconds();
            for (int i = 0; i < next; ++i) {
                if (!answered[static_cast<std::size_t>(i)] &&
                    now - sentAt[static_cast<std::size_t>(i)] > 0.2) {
                    send(i);
                    ++resent;
                }
            }
            continue;
        }
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (recvfrom(s, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &length) <
                0) {
                break;
            }
            const std::uint32_t i = ntohl(from.sin_addr.s_addr) - first;
            if (i < static_cast<std::uint32_t>(count) && !answered[i]) {
                answered[i] = 1;
                ++done;
                --outstanding;
            }
        }
    }
    close(s);
    if (resent > 0) std::fprintf(stderr, "fleet_bench --floor: %d requests sent again\n", resent);
    return done == count ? 0 : 1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    double peakMb = 0;
    int failed = 0;  // runs that did not end with status 0 (a clock without an answer)
};

}  // namespace

static bool Fleet(const char* simPath, const char* cliPath, int clocks, int runs);

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--floor") == 0) {
        return Floor(static_cast<std::uint16_t>(std::atoi(argv[2])),
                     static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                     std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: fleet_bench SIM CLI [--clocks N] [--runs N]\n");
        return 2;
    }
    std::vector<int> sizes = {1000, 16000};
    int runs = 5;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clocks") == 0) sizes = {std::max(1, std::atoi(argv[i + 1]))};
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    bool all = true;
    for (const int clocks : sizes) all = Fleet(argv[1], argv[2], clocks, runs) && all;
    return all ? 0 : 1;
}

// One size: the table and its goal line; false when the clocks could not be started.
static bool Fleet(const char* simPath, const char* cliPath, int clocks, int runs) {
    const std::uint32_t last = kFirst + static_cast<std::uint32_t>(clocks) - 1;
    const std::uint16_t port = bench::FreePort();
    const pid_t sim = bench::Spawn({simPath, "--addresses", Dotted(kFirst) + '-' + Dotted(last),
                                    "--port", std::to_string(port)});
    if (!bench::WaitForAnswer(kFirst, port) || !bench::WaitForAnswer(last, port)) {
        std::fprintf(stderr, "fleet_bench: the simulated clocks do not answer\n");
        bench::Stop(sim);
        return false;
    }
    char hosts[] = "/tmp/fleet-hosts-XXXXXX";
    const int fd = mkstemp(hosts);
    std::string text = "# " + std::to_string(clocks) + " simulated clocks\n";
    for (std::uint32_t a = kFirst; a <= last; ++a) {
        text += Dotted(a) + ':' + std::to_string(port) + '\n';
    }
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::fprintf(stderr, "fleet_bench: cannot write the hosts file\n");
        bench::Stop(sim);
        return false;
    }
    close(fd);

    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string self = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "fleet_bench";
    const auto floor = [&](int inFlight) {
        return std::vector<std::string>{self,
                                        "--floor",
                                        std::to_string(port),
                                        std::to_string(kFirst),
                                        std::to_string(clocks),
                                        std::to_string(inFlight)};
    };
    const std::vector<std::string> cli = {cliPath, "read", "--hosts", hosts, "--local-port", "0"};
    std::vector<Row> rows = {
        {"bare loop, " + std::to_string(kCliParallel) + " in flight", floor(kCliParallel), {}},
        {"ntpclock-cli read --hosts FILE", cli, {}},
        {"bare loop, one at a time", floor(1), {}},
        {"ntpclock-cli ... --parallel 1", cli, {}},
    };
    rows[3].argv.insert(rows[3].argv.end(), {"--parallel", "1"});
    for (int run = 0; run < runs; ++run) {
        for (Row& row : rows) {
            const bench::Measured m = bench::RunMeasured(row.argv);
            row.seconds.push_back(m.seconds);
            row.peakMb = std::max(row.peakMb, m.peakMb);
            row.failed += m.exit != 0;
        }
    }
    bench::Stop(sim);
    unlink(hosts);

    std::printf("%d simulated clocks (one ntpclock-sim, %s-%s, log on), %d runs each\n", clocks,
                Dotted(kFirst).c_str(), Dotted(last).c_str(), runs);
    std::printf("  %-34s %10s %10s %9s\n", "", "wall (ms)", "peak (MB)", "x floor");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const double ms = Median(r.seconds) * 1000;
        std::printf("  %-34s %10.1f %10.1f", r.name.c_str(), ms, r.peakMb);
        if (i % 2 == 1) std::printf(" %8.2fx", ms / (Median(rows[i - 1].seconds) * 1000));
        if (r.failed) std::printf("   (%d of %d runs: not every clock answered)", r.failed, runs);
        std::printf("\n");
    }
    const double ratio = Median(rows[1].seconds) / Median(rows[0].seconds);
    const bool fast = ratio <= GoalRatio(clocks) && rows[1].failed == 0;
    const bool small = rows[1].peakMb < kGoalMb && rows[3].peakMb < kGoalMb;
    std::printf(
        "  goal: ntpclock-cli read within %.1fx the bare loop (%.2fx): %s; under %.0f MB: "
        "%s\n",
        GoalRatio(clocks), ratio, fast ? "met" : "MISSED", kGoalMb, small ? "met" : "MISSED");
    return true;
}
