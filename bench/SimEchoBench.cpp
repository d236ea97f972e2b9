// The simulated clock beside a bare UDP echo server in C, both on loopback: request/answer rates
// with 1, 16 and 100 requests in flight from one client and with 100 clients of one request
// each, and the simulator's share of the echo's rate, in each of several runs. The echo answers
// every read-all with a datagram as long as the simulator's answer (measured first), so that
// both sides move the same bytes. The simulator runs with its exchange log on (to /dev/null).
// Goal: at least 0.8 in every case of every run.
// Usage: sim_echo_bench SIM ECHO [SECONDS [RUNS]]   (per case and side in a run: 2 s; 5 runs)

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sim_echo_bench SIM ECHO [SECONDS [RUNS]]\n");
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    // The simulator's share of the echo's rate that every case must reach.
    constexpr double kGoal = 0.8;
    const std::uint32_t loopback = INADDR_LOOPBACK;
    const std::uint16_t simPort = bench::FreePort();
    const pid_t sim = bench::Spawn({argv[1], "--port", std::to_string(simPort)});
    const std::size_t replyLength = bench::AnswerLength(loopback, simPort);
    const std::uint16_t echoPort = bench::FreePort();
    const pid_t echo = replyLength > 0 ? bench::Spawn({argv[2], std::to_string(echoPort),
                                                       "127.0.0.1", std::to_string(replyLength)})
                                       : -1;
    if (replyLength == 0 || bench::AnswerLength(loopback, echoPort) != replyLength) {
        std::fprintf(stderr, "sim_echo_bench: the peers do not answer alike\n");
        bench::Stop(sim);
        bench::Stop(echo);
        return 1;
    }
    struct Case {
        const char* name;
        int clients;
        int inFlight;
    };
    const Case cases[] = {{"1 in flight", 1, 1},
                          {"16 in flight", 1, 16},
                          {"100 in flight", 1, 100},
                          {"100 clients, 1 each", 100, 1}};
    // The machine may be shared: in each run, turns of each side taken in alternation, and the
    // median of each side's turns.
    constexpr int kTurns = 3;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    int missed = 0;
    std::printf("read-all answered with %zu bytes by both; %d runs of %.1f s per case and side\n",
                replyLength, runs, seconds);
    std::printf("%-4s %-22s %12s %12s %7s %6s\n", "run", "", "sim (1/s)", "echo (1/s)", "ratio",
                "goal");
    std::vector<double> lowest(std::size(cases), 1e9);
    for (int run = 1; run <= runs; ++run) {
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const Case& c = cases[k];
            std::vector<double> e, s;
            for (int turn = 0; turn < kTurns; ++turn) {
                e.push_back(
                    bench::Rate(loopback, echoPort, c.clients, c.inFlight, seconds / kTurns));
                s.push_back(
                    bench::Rate(loopback, simPort, c.clients, c.inFlight, seconds / kTurns));
            }
            const double em = median(e), sm = median(s);
            const double ratio = em > 0 ? sm / em : 0.0;
            const bool met = ratio >= kGoal;
            missed += !met;
            lowest[k] = std::min(lowest[k], ratio);
            std::printf("%-4d %-22s %12.0f %12.0f %7.2f %6.2f %s\n", run, c.name, sm, em, ratio,
                        kGoal, met ? "met" : "MISSED");
            std::fflush(stdout);
        }
    }
    std::printf("lowest ratio of the %d runs:", runs);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::printf(" %s %.2f%s", cases[k].name, lowest[k], k + 1 < std::size(cases) ? "," : "\n");
    }
    std::printf("goal: the simulator at least %.1f of the echo in every case of every run: %s\n",
                kGoal, missed == 0 ? "met" : "MISSED");
    bench::Stop(sim);
    bench::Stop(echo);
    return 0;
}
