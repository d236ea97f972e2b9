#pragma once
// Helpers of the benchmarks: free ports, child processes, and request/answer loops over UDP on
// loopback. Plain POSIX, so that the loops measure the peers and not the measuring side.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline const std::uint8_t kReadAll[5] = {0xA0, 0x30, 0x30, 0x41, 0xFF};

// A UDP port that was free a moment ago on 127.0.0.1.
std::uint16_t FreePort();
// Starts a program with stdin and stdout (quiet: and stderr) on /dev/null; its process id.
pid_t Spawn(const std::vector<std::string>& argv, bool quiet = false);
// SIGTERM and a wait.
void Stop(pid_t pid);

// A program run to its end (stdin and stdout, quiet: and stderr, on /dev/null): its exit status (-1
// when it did not exit normally), its wall time from the start to the end, and its own peak
// resident memory.
struct Measured {
    int exit = -1;
    double seconds = 0;
    double peakMb = 0;
};
Measured RunMeasured(const std::vector<std::string>& argv, bool quiet = false);
// Waits until address:port answers a read-all (at most a few seconds).
bool WaitForAnswer(std::uint32_t address, std::uint16_t port);
// The same, giving the length of the answer to a read-all; 0 when none came.
std::size_t AnswerLength(std::uint32_t address, std::uint16_t port);

// Request/answer rate against one peer: `clients` sockets, each keeping `inFlight` read-all
// requests outstanding (20 ms without an answer: the window is sent again), for `seconds`
// after a short warm-up. Answers per second.
double Rate(std::uint32_t address, std::uint16_t port, int clients, int inFlight, double seconds);

// "127.0.1.1"
std::string Dotted(std::uint32_t address);
// A hosts file of count addresses from first on, at port (a temporary file named after what, for
// example "fleet"); its path, "" when it cannot be written (said on stderr).
std::string HostsFile(const char* what, std::uint32_t first, int count, std::uint16_t port);
// One ntpclock-sim answering as count clocks on loopback addresses from first on, at a free port,
// and a hosts file listing them; stopped and removed when it goes. Ready() is false (said on
// stderr) when the clocks do not answer or the file cannot be written.
class SimulatedFleet {
  public:
    SimulatedFleet(const char* what, const char* simPath, std::uint32_t first, int count);
    ~SimulatedFleet();
    SimulatedFleet(const SimulatedFleet&) = delete;
    SimulatedFleet& operator=(const SimulatedFleet&) = delete;
    bool Ready() const { return !hosts.empty(); }

    std::uint32_t first, last;
    std::uint16_t port;
    std::string hosts;  // the hosts file's path

  private:
    pid_t sim_ = 0;
};

// The median of the figures.
double Median(std::vector<double> v);

// Peak resident memory in MB of the children waited for so far (getrusage).
double ChildrenPeakMb();
double Seconds();

}  // namespace bench
