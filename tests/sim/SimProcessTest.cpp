// The built simulator as a process: it answers a read-all on UDP over loopback and on its
// pseudo-terminal, takes a power cycle by signal, ends cleanly on SIGTERM, and refuses to listen
// off the loopback network.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(15);
const std::vector<std::uint8_t> kReadAll = {0xA0, 0x30, 0x30, 0x41, 0xFF};

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool WaitReadable(int fd, Clock::time_point deadline) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, MsLeft(deadline)) == 1;
}

// The simulator, started with stdin from /dev/null and stdout into a pipe; killed if a test
// leaves it running.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& options) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {NTPCLOCK_SIM_PATH};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // The next stdout line that holds text; nothing at the deadline or the output's end.
    std::optional<std::string> Line(const std::string& text) {
        const auto deadline = Clock::now() + kPatience;
        for (;;) {
            for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                output_ += line + '\n';
                if (line.find(text) != std::string::npos) return line;
            }
            if (!ReadSome(deadline)) return std::nullopt;
        }
    }

    // The exit code once the process has ended, or nothing at the deadline.
    std::optional<int> ExitCode() {
        const auto deadline = Clock::now() + kPatience;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (MsLeft(deadline) == 0) return std::nullopt;
            poll(nullptr, 0, 10);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Everything printed so far and not yet taken by Line.
    std::string Output() const { return output_ + buffer_; }

    // Everything printed, once the process has ended.
    std::string AllOutput() {
        while (ReadSome(Clock::now() + kPatience)) {
        }
        return Output();
    }

  private:
    bool ReadSome(Clock::time_point deadline) {
        char chunk[512];
        if (!WaitReadable(out_, deadline)) return false;
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::string output_;
};

// A read-all sent over loopback from a socket of the test's own; the answering datagram.
std::vector<std::uint8_t> UdpReadAll(std::uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<std::uint8_t> reply(2048);
    ssize_t n = -1;
    if (sendto(s, kReadAll.data(), kReadAll.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) == static_cast<ssize_t>(kReadAll.size()) &&
        WaitReadable(s, Clock::now() + kPatience)) {
        n = recv(s, reply.data(), reply.size(), 0);
    }
    close(s);
    reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return reply;
}

// A read-all written to the pseudo-terminal's slave; every byte that comes back by the deadline
// or until `expected` bytes have come.
std::vector<std::uint8_t> PtyReadAll(const std::string& path, std::size_t expected) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    std::vector<std::uint8_t> reply;
    termios raw{};
    if (fd < 0 || tcgetattr(fd, &raw) != 0) return reply;
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    if (write(fd, kReadAll.data(), kReadAll.size()) == static_cast<ssize_t>(kReadAll.size())) {
        const auto deadline = Clock::now() + kPatience;
        std::uint8_t chunk[256];
        ssize_t n;
        while (reply.size() < expected && WaitReadable(fd, deadline) &&
               (n = read(fd, chunk, sizeof chunk)) > 0) {
            reply.insert(reply.end(), chunk, chunk + n);
        }
    }
    close(fd);
    return reply;
}

std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t n) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(from + n));
}

TEST(SimProcess, AnswersOnLoopbackAndOnItsPtyAndStopsOnSigterm) {
    char dir[] = "/tmp/ntpclock-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/clock";
    SimProcess sim({"--port", "0", "--pty", "--pty-link", link, "--password", "pw"});
    ASSERT_TRUE(sim.Started());

    const std::optional<std::string> udpLine = sim.Line("UDP 127.0.0.1:");
    ASSERT_TRUE(udpLine) << sim.Output();
    const int port = std::atoi(udpLine->c_str() + 14);
    ASSERT_GT(port, 0) << *udpLine;
    const std::optional<std::string> ptyLine = sim.Line("PTY ");
    ASSERT_TRUE(ptyLine) << sim.Output();
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), ptyLine->substr(4));

    const std::vector<std::uint8_t> udp = UdpReadAll(static_cast<std::uint16_t>(port));
    ASSERT_EQ(udp.size(), 107u) << sim.Output();
    EXPECT_EQ(udp[0], 0xA0);
    EXPECT_EQ(Text(udp, 3, 13), "G192168000001");
    EXPECT_EQ(Text(udp, 97, 10), "X025\xFFY005\xFF");
    EXPECT_TRUE(sim.Line("<- udp 127.0.0.1:")) << sim.Output();
    EXPECT_TRUE(sim.Line("-> udp 127.0.0.1:")) << sim.Output();

    const std::vector<std::uint8_t> serial = PtyReadAll(link, 140);
    ASSERT_EQ(serial.size(), 140u) << sim.Output();
    EXPECT_EQ(Text(serial, 0, 17),
              "\xA0"
              "00G192168000001\xFF");

    ASSERT_EQ(kill(sim.Pid(), SIGUSR1), 0);
    EXPECT_TRUE(sim.Line(" power cycle: ")) << sim.Output();
    ASSERT_EQ(kill(sim.Pid(), SIGTERM), 0);
    EXPECT_EQ(sim.ExitCode(), std::optional<int>(0));
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link outlived the simulator";
    rmdir(dir);
}

TEST(SimProcess, RefusesAnAddressOffTheLoopbackNetwork) {
    SimProcess sim({"--address", "10.1.2.3", "--port", "0"});
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.ExitCode(), std::optional<int>(2));
    EXPECT_EQ(sim.AllOutput(), "");
}

}  // namespace
