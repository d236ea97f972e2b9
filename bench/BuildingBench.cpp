// The building window (ntpclock-building) beside its floors, each a whole process timed from its
// start to its end, with its own peak memory; runs alternate and the medians are shown:
//  - start-up: `ntpclock-building --quit-after` (ends once its window has been shown) beside
//    bench/BuildingFloor.cpp, a bare program that builds and shows the same widgets (menus,
//    tool bar, an empty table with the same columns, status bar) and ends after its first paint;
//    goal within 1.05 times the floor;
//  - a building read: `ntpclock-building --read --quit-after HOSTS` over N simulated clocks (one
//    ntpclock-sim on N loopback addresses) beside `ntpclock-cli read --hosts HOSTS --json` over
//    the same clocks; goal within 1.3 times, and under 80 MB at 16,000 rows.
// The platform plugin is the one QT_QPA_PLATFORM names (offscreen when unset).
//
//   building_bench SIM CLI BUILDING FLOOR [--clocks N] [--runs N] [--startup-only]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

constexpr std::uint32_t kFirst = 0x7F000101;  // 127.0.1.1
constexpr double kStartupGoal = 1.05;
constexpr double kReadGoal = 1.3;
constexpr double kMemoryGoalMb = 80.0;

struct Row {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    double peakMb = 0;
    int failed = 0;  // runs that did not end with the status expected
};

// The rows run in turn, runs times (after one run of each not counted: the caches warm up).
void Measure(std::vector<Row>& rows, int runs, int expectedExit) {
    for (Row& row : rows) bench::RunMeasured(row.argv, true);
    for (int run = 0; run < runs; ++run) {
        for (Row& row : rows) {
            const bench::Measured m = bench::RunMeasured(row.argv, true);
            row.seconds.push_back(m.seconds);
            row.peakMb = std::max(row.peakMb, m.peakMb);
            row.failed += m.exit != expectedExit;
        }
    }
}

// The floor (rows[0]) and the program (rows[1]); the ratio line with its goal.
double Report(const std::vector<Row>& rows, int runs) {
    std::printf("  %-48s %10s %10s %9s\n", "", "wall (ms)", "peak (MB)", "x floor");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const double ms = bench::Median(r.seconds) * 1000;
        std::printf("  %-48s %10.1f %10.1f", r.name.c_str(), ms, r.peakMb);
        if (i == 1) std::printf(" %8.2fx", ms / (bench::Median(rows[0].seconds) * 1000));
        if (r.failed) std::printf("   (%d of %d runs ended otherwise)", r.failed, runs);
        std::printf("\n");
    }
    return bench::Median(rows[1].seconds) / bench::Median(rows[0].seconds);
}

const char* Platform() {
    const char* p = std::getenv("QT_QPA_PLATFORM");
    return p && *p ? p : "offscreen";
}

bool Startup(const char* buildingPath, const char* floorPath, int runs) {
    std::vector<Row> rows = {
        {"floor: the same widgets, no logic", {floorPath}, {}},
        {"ntpclock-building --quit-after", {buildingPath, "--quit-after"}, {}},
    };
    Measure(rows, runs, 0);
    std::printf("start-up to the first shown window and the end (%s, median of %d)\n", Platform(),
                runs);
    const double ratio = Report(rows, runs);
    const bool met = ratio <= kStartupGoal && rows[1].failed == 0;
    std::printf("  goal: within %.2fx the floor: %.2fx, %s\n", kStartupGoal, ratio,
                met ? "met" : "MISSED");
    return true;
}

bool Read(const char* simPath, const char* cliPath, const char* buildingPath, int clocks,
          int runs) {
    const bench::SimulatedFleet fleet("building_bench", simPath, kFirst, clocks);
    if (!fleet.Ready()) return false;
    const std::uint32_t last = fleet.last;
    const std::string& hosts = fleet.hosts;
    std::vector<Row> rows = {
        {"ntpclock-cli read --json",
         {cliPath, "read", "--hosts", hosts, "--json", "--local-port", "0"},
         {}},
        {"ntpclock-building --read --quit-after",
         {buildingPath, "--read", "--quit-after", hosts},
         {}},
    };
    Measure(rows, runs, 0);
    std::printf("%d simulated clocks read and shown (%s-%s, %s, median of %d)\n", clocks,
                bench::Dotted(kFirst).c_str(), bench::Dotted(last).c_str(), Platform(), runs);
    const double ratio = Report(rows, runs);
    const bool fast = ratio <= kReadGoal && rows[1].failed == 0;
    const bool small = rows[1].peakMb < kMemoryGoalMb;
    std::printf(
        "  goal: within %.1fx ntpclock-cli read --json: %.2fx, %s; under %.0f MB: %.1f MB, "
        "%s\n",
        kReadGoal, ratio, fast ? "met" : "MISSED", kMemoryGoalMb, rows[1].peakMb,
        small ? "met" : "MISSED");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: building_bench SIM CLI BUILDING FLOOR [--clocks N] [--runs N] "
                     "[--startup-only]\n");
        return 2;
    }
    int clocks = 16000;
    int runs = 5;
    bool startupOnly = false;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--startup-only") == 0) startupOnly = true;
        if (i + 1 >= argc) continue;
        if (std::strcmp(argv[i], "--clocks") == 0) clocks = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    setenv("QT_QPA_PLATFORM", Platform(), 1);
    bool all = Startup(argv[3], argv[4], runs * 3);
    if (!startupOnly) all = Read(argv[1], argv[2], argv[3], clocks, runs) && all;
    return all ? 0 : 1;
}
