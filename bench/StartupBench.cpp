// Start-up of the window program to its first shown main window, and its peak memory, beside a
// minimal Qt Widgets program (MinimalWindow.cpp) on the same platform plugin, runs alternating.
// Each program writes "shown" on stdout once its window has painted and then exits; the time is
// taken from the spawn to that line, the peak memory (maximum resident set) from the exited
// process.
//
//   startup_bench [--runs N] --minimal PATH --program PATH [--program-env NAME=VALUE]...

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

namespace {

struct Run {
    double ms = 0;
    double peakMb = 0;
};

bool RunOnce(const std::string& path, const std::vector<std::string>& extraEnv, Run& run) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
    }
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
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
    // Qt's notes on the offscreen platform would bury the figures.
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    std::string minimal;
    std::string program;
    std::vector<std::string> programEnv;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") {
            runs = std::atoi(argv[i + 1]);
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
    if (minimal.empty() || program.empty() || runs < 1) {
        std::fprintf(stderr,
                     "usage: startup_bench [--runs N] --minimal PATH --program PATH "
                     "[--program-env NAME=VALUE]...\n");
        return 2;
    }
    // One run of each first, not counted: the page cache and the font cache warm up.
    Run warm;
    if (!RunOnce(minimal, {}, warm) || !RunOnce(program, programEnv, warm)) return 1;
    std::vector<double> progMs, progMb, minMs, minMb;
    for (int i = 0; i < runs; ++i) {
        Run a;
        Run b;
        if (!RunOnce(minimal, {}, a) || !RunOnce(program, programEnv, b)) return 1;
        minMs.push_back(a.ms);
        minMb.push_back(a.peakMb);
        progMs.push_back(b.ms);
        progMb.push_back(b.peakMb);
    }
    const double pm = Median(progMs), mm = Median(minMs);
    const double pp = Median(progMb), mp = Median(minMb);
    std::printf("start-up to first shown window (median of %d, offscreen):\n", runs);
    std::printf("  %-28s %8.1f ms\n", program.substr(program.rfind('/') + 1).c_str(), pm);
    std::printf("  %-28s %8.1f ms   ratio %.2f (goal <= 1.20)\n", "minimal Qt Widgets program", mm,
                pm / mm);
    std::printf("peak memory (maximum resident set, median):\n");
    std::printf("  %-28s %8.1f MB\n", program.substr(program.rfind('/') + 1).c_str(), pp);
    std::printf("  %-28s %8.1f MB   difference %+.1f MB (goal <= +10 MB)\n",
                "minimal Qt Widgets program", mp, pp - mp);
    return 0;
}
