// The simulated clock beside a bare UDP echo server in C, both on loopback: request/answer rates
// one request at a time, with 16 requests in flight, and with 100 clients at once, and the
// simulator's share of the echo's rate. The simulator runs with its exchange log on (to
// /dev/null); the last line says whether it reaches 0.8 of the echo's rate with one client.
// Usage: sim_echo_bench SIM ECHO [SECONDS]

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sim_echo_bench SIM ECHO [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    const std::uint16_t simPort = bench::FreePort();
    const std::uint16_t echoPort = bench::FreePort();
    const pid_t sim = bench::Spawn({argv[1], "--port", std::to_string(simPort)});
    const pid_t echo = bench::Spawn({argv[2], std::to_string(echoPort)});
    const std::uint32_t loopback = INADDR_LOOPBACK;
    if (!bench::WaitForAnswer(loopback, simPort) || !bench::WaitForAnswer(loopback, echoPort)) {
        std::fprintf(stderr, "sim_echo_bench: the peers do not answer\n");
        bench::Stop(sim);
        bench::Stop(echo);
        return 1;
    }
    struct Case {
        const char* name;
        int clients;
        int inFlight;
    };
    const Case cases[] = {{"one request at a time", 1, 1},
                          {"16 requests in flight", 1, 16},
                          {"100 clients at once", 100, 1}};
    // The machine may be shared: short turns of each, taken in alternation, and the median of
    // each side's turns.
    constexpr int kTurns = 7;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // The simulator's share of the echo's rate that the first two cases must reach.
    constexpr double kGoal = 0.8;
    bool met = true;
    std::printf("%-24s %14s %14s %7s\n", "", "echo (1/s)", "sim (1/s)", "ratio");
    for (const Case& c : cases) {
        std::vector<double> e, s;
        for (int turn = 0; turn < kTurns; ++turn) {
            e.push_back(bench::Rate(loopback, echoPort, c.clients, c.inFlight, seconds / kTurns));
            s.push_back(bench::Rate(loopback, simPort, c.clients, c.inFlight, seconds / kTurns));
        }
        const double em = median(e), sm = median(s);
        const double ratio = em > 0 ? sm / em : 0.0;
        std::printf("%-24s %14.0f %14.0f %7.2f\n", c.name, em, sm, ratio);
        std::fflush(stdout);
        if (c.clients == 1) met = met && ratio >= kGoal;
    }
    std::printf(
        "goal: the simulator at least %.1f of the echo one at a time and with 16 in "
        "flight: %s\n",
        kGoal, met ? "met" : "MISSED");
    bench::Stop(sim);
    bench::Stop(echo);
    return 0;
}
