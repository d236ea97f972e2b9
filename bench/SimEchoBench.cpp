// The simulated clock beside a bare UDP echo server in C, both on loopback: request/answer rates
// one request at a time, with 16 requests in flight, and with 100 clients at once, and the
// simulator's share of the echo's rate. The echo answers every read-all with a datagram as long
// as the simulator's answer (measured first), so that both sides move the same bytes. The
// simulator runs with its exchange log on (to /dev/null). Goal: at least 0.8 in every case.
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
    // The simulator's share of the echo's rate that every case must reach.
    constexpr double kGoal = 0.8;
    int missed = 0;
    std::printf("read-all answered with %zu bytes by both\n", replyLength);
    std::printf("%-24s %12s %12s %7s %6s\n", "", "sim (1/s)", "echo (1/s)", "ratio", "goal");
    for (const Case& c : cases) {
        std::vector<double> e, s;
        for (int turn = 0; turn < kTurns; ++turn) {
            e.push_back(bench::Rate(loopback, echoPort, c.clients, c.inFlight, seconds / kTurns));
            s.push_back(bench::Rate(loopback, simPort, c.clients, c.inFlight, seconds / kTurns));
        }
        const double em = median(e), sm = median(s);
        const double ratio = em > 0 ? sm / em : 0.0;
        const bool met = ratio >= kGoal;
        missed += !met;
        std::printf("%-24s %12.0f %12.0f %7.2f %6.2f %s\n", c.name, sm, em, ratio, kGoal,
                    met ? "met" : "MISSED");
        std::fflush(stdout);
    }
    std::printf("goal: the simulator at least %.1f of the echo in every case: %s\n", kGoal,
                missed == 0 ? "met" : "MISSED");
    bench::Stop(sim);
    bench::Stop(echo);
    return 0;
}
