// ntpclock-cli over a fleet of simulated clocks, at 1,000 and at 16,000 clocks: one ntpclock-sim
// answers on N loopback addresses (127.0.1.1 onwards, its exchange log on, to /dev/null), and
// `ntpclock-cli read --hosts FILE --json` reads them all, beside the floor (bench/fleet_floor.c:
// a plain C program on one socket with room for every reply that sends every read-all at once
// and waits for every reply), and `--parallel 1` beside the floor one request at a time. Then
// 1,000,000 targets that never answer (nothing listens at their port): `ntpclock-cli read
// --hosts FILE --rate 100000`, as a table and with --json, its peak memory beside the floor
// sending the same requests. Each is a process of its own, timed from its start to its end,
// with its own peak memory; the runs alternate and the medians are shown.
//
// Goals: ntpclock-cli read --json within 1.5 times the floor at 1,000 clocks and 1.3 times at
// 16,000, under 50 MB at 16,000; under 400 MB for the million targets that never answer.
//
//   fleet_bench SIM CLI FLOOR [--clocks N] [--runs N] [--silent N]
//       (--clocks: one size, without it both; --silent: targets that never answer, 0: none)

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

constexpr std::uint32_t kFirst = 0x7F000101;   // 127.0.1.1
constexpr std::uint32_t kSilent = 0x7F100001;  // 127.16.0.1
constexpr double kGoalMb = 50.0;
constexpr double kSilentGoalMb = 400.0;
constexpr int kSilentRate = 100000;

// The ratio ntpclock-cli may take beside the floor at a fleet's size.
double GoalRatio(int clocks) {
    return clocks >= 16000 ? 1.3 : 1.5;
}

struct Row {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    double peakMb = 0;
    int failed = 0;  // runs that did not end with status 0 (a clock without an answer)
};

}  // namespace

static bool Fleet(const char* simPath, const char* cliPath, const char* floorPath, int clocks,
                  int runs);
static bool Silent(const char* cliPath, const char* floorPath, int count);

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: fleet_bench SIM CLI FLOOR [--clocks N] [--runs N] [--silent N]\n");
        return 2;
    }
    std::vector<int> sizes = {1000, 16000};
    int runs = 5;
    int silent = 1000000;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clocks") == 0) sizes = {std::max(1, std::atoi(argv[i + 1]))};
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--silent") == 0) silent = std::max(0, std::atoi(argv[i + 1]));
    }
    bool all = true;
    for (const int clocks : sizes) all = Fleet(argv[1], argv[2], argv[3], clocks, runs) && all;
    if (silent > 0) all = Silent(argv[2], argv[3], silent) && all;
    return all ? 0 : 1;
}

// The floor's command line: count clocks from first on, inFlight at a time (0: all at once).
static std::vector<std::string> FloorArgv(const char* floorPath, std::uint16_t port,
                                          std::uint32_t first, int count, int inFlight) {
    return {floorPath, std::to_string(port), std::to_string(first), std::to_string(count),
            std::to_string(inFlight)};
}

// One size: the table and its goal line; false when the clocks could not be started.
static bool Fleet(const char* simPath, const char* cliPath, const char* floorPath, int clocks,
                  int runs) {
    const bench::SimulatedFleet fleet("fleet_bench", simPath, kFirst, clocks);
    if (!fleet.Ready()) return false;
    const std::uint32_t last = fleet.last;
    const std::uint16_t port = fleet.port;
    const std::string& hosts = fleet.hosts;
    const std::vector<std::string> cli = {cliPath,  "read",         "--hosts", hosts,
                                          "--json", "--local-port", "0"};
    std::vector<Row> rows = {
        {"floor, every read-all at once", FloorArgv(floorPath, port, kFirst, clocks, 0), {}},
        {"ntpclock-cli read --json", cli, {}},
        {"floor, one at a time", FloorArgv(floorPath, port, kFirst, clocks, 1), {}},
        {"ntpclock-cli read --json --parallel 1", cli, {}},
    };
    rows[3].argv.insert(rows[3].argv.end(), {"--parallel", "1"});
    for (int run = 0; run < runs; ++run) {
        for (Row& row : rows) {
            const bench::Measured m = bench::RunMeasured(row.argv, true);
            row.seconds.push_back(m.seconds);
            row.peakMb = std::max(row.peakMb, m.peakMb);
            row.failed += m.exit != 0;
        }
    }

    std::printf("%d simulated clocks (one ntpclock-sim, %s-%s, log on), %d runs each\n", clocks,
                bench::Dotted(kFirst).c_str(), bench::Dotted(last).c_str(), runs);
    std::printf("  %-40s %10s %10s %9s\n", "", "wall (ms)", "peak (MB)", "x floor");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const double ms = bench::Median(r.seconds) * 1000;
        std::printf("  %-40s %10.1f %10.1f", r.name.c_str(), ms, r.peakMb);
        if (i % 2 == 1) std::printf(" %8.2fx", ms / (bench::Median(rows[i - 1].seconds) * 1000));
        if (r.failed) std::printf("   (%d of %d runs: not every clock answered)", r.failed, runs);
        std::printf("\n");
    }
    const double ratio = bench::Median(rows[1].seconds) / bench::Median(rows[0].seconds);
    const bool fast = ratio <= GoalRatio(clocks) && rows[1].failed == 0;
    std::printf("  goal: read --json within %.1fx the floor: %.2fx, %s", GoalRatio(clocks), ratio,
                fast ? "met" : "MISSED");
    if (clocks >= 16000) {
        std::printf("; under %.0f MB: %.1f MB (floor %.1f MB), %s", kGoalMb, rows[1].peakMb,
                    rows[0].peakMb, rows[1].peakMb < kGoalMb ? "met" : "MISSED");
    }
    std::printf("\n");
    return true;
}

// Targets that never answer: the peak memory of the tool beside the floor's.
static bool Silent(const char* cliPath, const char* floorPath, int count) {
    const std::uint16_t port = bench::FreePort();  // nothing listens there
    const std::string hosts = bench::HostsFile("fleet_bench", kSilent, count, port);
    if (hosts.empty()) return false;
    const std::vector<std::string> cli = {
        cliPath,        "read", "--hosts", hosts,
        "--local-port", "0",    "--rate",  std::to_string(kSilentRate)};
    std::vector<Row> rows = {
        {"floor, every read-all at once", FloorArgv(floorPath, port, kSilent, count, 0), {}},
        {"ntpclock-cli read --rate " + std::to_string(kSilentRate), cli, {}},
        {"ntpclock-cli read --rate " + std::to_string(kSilentRate) + " --json", cli, {}},
    };
    rows[2].argv.push_back("--json");
    for (Row& row : rows) {
        const bench::Measured m = bench::RunMeasured(row.argv, true);
        row.seconds.push_back(m.seconds);
        row.peakMb = m.peakMb;
        row.failed = m.exit != 1;  // every target ends without an answer: status 1
    }
    unlink(hosts.c_str());
    std::printf("%d targets that never answer (%s onwards), one run each\n", count,
                bench::Dotted(kSilent).c_str());
    std::printf("  %-40s %10s %10s %9s\n", "", "wall (s)", "peak (MB)", "x floor");
    bool met = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::printf("  %-40s %10.1f %10.1f", r.name.c_str(), r.seconds[0], r.peakMb);
        if (i > 0) {
            std::printf(" %8.1fx", r.peakMb / rows[0].peakMb);
            met = met && r.peakMb < kSilentGoalMb && !r.failed;
        }
        if (r.failed) std::printf("   (did not end with status 1)");
        std::printf("\n");
    }
    std::printf("  goal: under %.0f MB: %s\n", kSilentGoalMb, met ? "met" : "MISSED");
    return true;
}
