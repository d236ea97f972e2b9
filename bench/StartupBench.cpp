// Start-up of the window program to its first shown main window, and its peak memory, beside two
// references on the same platform plugin, runs alternating: the floor, a program that only builds
// and shows the same form (FormFloor.cpp: FmainWin.ui through uic, no logic), and a bare window
// (MinimalWindow.cpp). Each program writes "shown" on stdout once its window has painted and then
// exits; the time is taken from the spawn to that line, the peak memory (maximum resident set)
// from the exited process. The goals are beside the floor; a goal missed is marked MISSED.
//
//   startup_bench [--runs N] [--platform NAME] --floor PATH --minimal PATH --program PATH
//                 [--program-env NAME=VALUE]...

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

#include "BenchSupport.h"

namespace {

struct Run {
    double ms = 0;
    double peakMb = 0;
};

std::string platform = "offscreen";

bool RunOnce(const std::string& path, const std::vector<std::string>& extraEnv, Run& run) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
    }
    env.emplace_back("QT_QPA_PLATFORM=" + platform);
    for (const std::string& e : extraEnv) env.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};

    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Qt's notes on the platform would bury the figures.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", path.c_str(),
                     std::strerror(rc));
        close(out[0]);
        return false;
    }
    std::string seen;
    bool shown = false;
    while (!shown) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find("shown\n") != std::string::npos) {
            run.ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            shown = true;
        }
    }
    if (!shown) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(out[0]);
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    if (!shown)
        std::fprintf(stderr, "startup_bench: %s never reported its window shown\n", path.c_str());
    return shown;
}

std::string Name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    std::string floor;
    std::string minimal;
    std::string program;
    std::vector<std::string> programEnv;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") {
            runs = std::atoi(argv[i + 1]);
        } else if (option == "--platform") {
            platform = argv[i + 1];
        } else if (option == "--floor") {
            floor = argv[i + 1];
        } else if (option == "--minimal") {
            minimal = argv[i + 1];
        } else if (option == "--program") {
            program = argv[i + 1];
        } else if (option == "--program-env") {
            programEnv.emplace_back(argv[i + 1]);
        } else {
            std::fprintf(stderr, "startup_bench: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (floor.empty() || minimal.empty() || program.empty() || runs < 1) {
        std::fprintf(stderr,
                     "usage: startup_bench [--runs N] [--platform NAME] --floor PATH --minimal "
                     "PATH --program PATH [--program-env NAME=VALUE]...\n");
        return 2;
    }
    // One run of each first, not counted: the page cache and the font cache warm up.
    Run warm;
    if (!RunOnce(floor, {}, warm) || !RunOnce(minimal, {}, warm) ||
        !RunOnce(program, programEnv, warm))
        return 1;
    std::vector<double> progMs, progMb, floorMs, floorMb, minMs, minMb;
    for (int i = 0; i < runs; ++i) {
        Run f, m, p;
        if (!RunOnce(floor, {}, f) || !RunOnce(minimal, {}, m) || !RunOnce(program, programEnv, p))
            return 1;
        floorMs.push_back(f.ms);
        floorMb.push_back(f.peakMb);
        minMs.push_back(m.ms);
        minMb.push_back(m.peakMb);
        progMs.push_back(p.ms);
        progMb.push_back(p.peakMb);
    }
    constexpr double kTimeGoal = 1.05;   // beside the floor
    constexpr double kMemoryGoalMb = 5;  // above the floor
    const double pm = bench::Median(progMs), fm = bench::Median(floorMs), mm = bench::Median(minMs);
    const double pp = bench::Median(progMb), fp = bench::Median(floorMb), mp = bench::Median(minMb);
    const auto verdict = [](bool met) { return met ? "" : "   MISSED"; };
    std::printf("start-up to first shown window (median of %d, %s):\n", runs, platform.c_str());
    std::printf("  %-28s %8.1f ms\n", Name(program).c_str(), pm);
    std::printf("  %-28s %8.1f ms   ratio %.2f (goal <= %.2f)%s\n", "same form, no logic", fm,
                pm / fm, kTimeGoal, verdict(pm / fm <= kTimeGoal));
    std::printf("  %-28s %8.1f ms   ratio %.2f (for reference)\n", "bare window", mm, pm / mm);
    std::printf("peak memory (maximum resident set, median):\n");
    std::printf("  %-28s %8.1f MB\n", Name(program).c_str(), pp);
    std::printf("  %-28s %8.1f MB   difference %+.1f MB (goal <= +%.0f MB)%s\n",
                "same form, no logic", fp, pp - fp, kMemoryGoalMb,
                verdict(pp - fp <= kMemoryGoalMb));
    std::printf("  %-28s %8.1f MB   difference %+.1f MB (for reference)\n", "bare window", mp,
                pp - mp);
    return 0;
}
