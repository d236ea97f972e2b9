// Reading a hosts file of 1,000,000 distinct clocks through ntpclock-cli's command line (the file
// read, each line parsed, repeats left out), beside the floor: the same text only split into
// lines. Goal: under 2 s.
//
//   hosts_bench [--hosts N] [--runs N]

#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "Options.h"

namespace {

constexpr double kGoalSeconds = 2.0;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    int hosts = 1000000, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--hosts") == 0) hosts = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    // Distinct addresses of 10.0.0.0/8, every tenth with a port of its own, and comments.
    std::string text = "# a building of " + std::to_string(hosts) + " clocks\n";
    for (int i = 0; i < hosts; ++i) {
        const std::uint32_t a = 0x0A000001u + static_cast<std::uint32_t>(i);
        text += std::to_string(a >> 24) + '.' + std::to_string(a >> 16 & 0xFF) + '.' +
                std::to_string(a >> 8 & 0xFF) + '.' + std::to_string(a & 0xFF);
        if (i % 10 == 0) text += ":8080";
        text += i % 1000 == 0 ? "  # floor\n" : "\n";
    }
    char path[] = "/tmp/hosts-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::fprintf(stderr, "hosts_bench: cannot write the hosts file\n");
        return 1;
    }
    close(fd);

    std::vector<double> parsed, floor;
    std::size_t targets = 0, lines = 0;
    for (int run = 0; run < runs; ++run) {
        double start = Seconds();
        const fleet::Config c = cli::ParseCommandLine({"read", "--hosts", path});
        parsed.push_back(Seconds() - start);
        targets = c.targets.size();
        // The floor: the file's text split into lines, nothing more.
        start = Seconds();
        std::vector<std::string_view> split;
        for (std::string_view rest = text; !rest.empty();) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            split.push_back(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        floor.push_back(Seconds() - start);
        lines = split.size();
    }
    unlink(path);
    const double seconds = bench::Median(parsed), reference = bench::Median(floor);
    std::printf("hosts file of %d distinct clocks (%.1f MB), %d runs each\n", hosts,
                static_cast<double>(text.size()) / 1e6, runs);
    std::printf("  %-44s %10.3f s  (%zu targets)\n", "ntpclock-cli --hosts FILE, parsed", seconds,
                targets);
    std::printf("  %-44s %10.3f s  (%zu lines)\n", "floor: the text split into lines", reference,
                lines);
    std::printf(
        "  ratio %.1fx; goal: %d hosts in under %.0f s: %s\n", seconds / reference, hosts,
        kGoalSeconds,
        seconds < kGoalSeconds && targets == static_cast<std::size_t>(hosts) ? "met" : "MISSED");
    return 0;
}
