// ntpclock-cli scan --rate beside the rate asked: a scan of addresses that never answer (a sink
// on every 127.x address of one port that counts what arrives and when), with the default
// --parallel 256 and --timeout 500, at 100 to 100,000 requests a second. The rate is what the
// sink saw: the requests after the first, over the time from the first to the last. Goal:
// within 2 % of the rate asked, at every rate.
//
//   rate_bench CLI [--seconds S]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"

namespace {

constexpr double kGoal = 0.02;
constexpr std::uint32_t kFirst = 0x7F080001;  // 127.8.0.1

struct Seen {
    std::size_t count = 0;
    double first = 0, last = 0;
};

// Counts the datagrams to port on any local address until stop, never answering.
Seen Sink(int s, const std::atomic<bool>& stop) {
    Seen seen;
    std::vector<std::uint8_t> room(64 * 64);
    mmsghdr messages[64];
    iovec vectors[64];
    while (!stop) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        for (unsigned i = 0; i < 64; ++i) {
            vectors[i] = {room.data() + i * 64, 64};
            messages[i].msg_hdr = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = recvmmsg(s, messages, 64, MSG_DONTWAIT, nullptr);
        if (n <= 0) continue;
        const double now = bench::Seconds();
        if (seen.count == 0) seen.first = now;
        seen.count += static_cast<std::size_t>(n);
        seen.last = now;
    }
    return seen;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rate_bench CLI [--seconds S]\n");
        return 2;
    }
    double seconds = 3;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(0.5, std::atof(argv[i + 1]));
    }
    const std::uint16_t port = bench::FreePort();
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const int buffer = 16 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        std::fprintf(stderr, "rate_bench: cannot bind the sink\n");
        return 1;
    }
    std::printf(
        "ntpclock-cli scan --rate N of addresses that never answer (--parallel 256, "
        "--timeout 500), about %.0f s each\n",
        seconds);
    std::printf("  %12s %12s %10s %10s\n", "asked (/s)", "sent (/s)", "requests", "ratio");
    bool met = true;
    for (const double rate : {100.0, 1000.0, 10000.0, 100000.0}) {
        const auto count = static_cast<std::uint32_t>(rate * seconds) + 1;
        std::atomic<bool> stop{false};
        Seen seen;
        std::thread sink([&] { seen = Sink(s, stop); });
        const bench::Measured m =
            bench::RunMeasured({argv[1], "scan", "--range",
                                bench::Dotted(kFirst) + '-' + bench::Dotted(kFirst + count - 1),
                                "--allow-large-range", "--port", std::to_string(port), "--rate",
                                std::to_string(static_cast<long>(rate)), "--local-port", "0"});
        usleep(100000);
        stop = true;
        sink.join();
        const double sent = seen.count > 1 && seen.last > seen.first
                                ? (seen.count - 1) / (seen.last - seen.first)
                                : 0;
        const double ratio = sent / rate;
        const bool ok = std::fabs(ratio - 1) <= kGoal && seen.count == count && m.exit == 0;
        met = met && ok;
        std::printf("  %12.0f %12.0f %10zu %9.3fx%s\n", rate, sent, seen.count, ratio,
                    ok                    ? ""
                    : seen.count != count ? "   (not every request arrived)"
                                          : "");
    }
    close(s);
    std::printf("  goal: within %.0f %% of the rate asked, from 100 to 100,000/s: %s\n",
                kGoal * 100, met ? "met" : "MISSED");
    return 0;
}
