// The built simulator as a process: it answers a read-all on UDP over loopback and on its
// pseudo-terminal, takes a power cycle by signal, ends cleanly on SIGTERM, and refuses to listen
// off the loopback network; its serial line picks up again after garbage, a datagram longer than
// the clock holds gets no answer, a clock moves to the clock address written to it, fresh clocks
// come one after another, and the quiet log counts instead of listing.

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

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "protocol/ExchangeState.h"
#include "protocol/Frames.h"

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

// The simulator's UDP port at a loopback address (host byte order).
sockaddr_in SimAddress(std::uint32_t address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(address);
    return to;
}

// A UDP socket of the test's own connected to it; -1 if it cannot be.
int ConnectedSocket(std::uint32_t address, int port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = SimAddress(address, port);
    if (s >= 0 && connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return s;
    if (s >= 0) close(s);
    return -1;
}

// A read-all sent over loopback from a socket of the test's own; the answering datagram.
std::vector<std::uint8_t> UdpReadAll(std::uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = SimAddress(INADDR_LOOPBACK, port);
    std::vector<std::uint8_t> reply(2048);
    ssize_t n = -1;
    if (sendto(s, kReadAll.data(), kReadAll.size(), 0, reinterpret_cast<const sockaddr*>(&to),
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
std::vector<std::uint8_t> PtyAsk(const std::string& path, const std::vector<std::uint8_t>& request,
                                 std::size_t expected) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    std::vector<std::uint8_t> reply;
    termios raw{};
    if (fd < 0 || tcgetattr(fd, &raw) != 0) return reply;
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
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

std::vector<std::uint8_t> PtyReadAll(const std::string& path, std::size_t expected) {
    return PtyAsk(path, kReadAll, expected);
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

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kLoopback = INADDR_LOOPBACK;

std::uint32_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d;
}

// The port of the first "UDP <address>:<port>" line.
int UdpPort(SimProcess& sim) {
    const std::optional<std::string> line = sim.Line("UDP ");
    return line ? std::atoi(line->c_str() + line->rfind(':') + 1) : 0;
}

// What came back to one request from a socket connected to address:port: the reply, or the
// error the socket reports (ECONNREFUSED once nothing listens there any more).
struct Reply {
    Bytes bytes;
    int error = 0;
};

Reply Ask(std::uint32_t address, int port, const Bytes& request) {
    Reply reply;
    const int s = ConnectedSocket(address, port);
    reply.error = ETIMEDOUT;
    if (s >= 0 &&
        send(s, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size()) &&
        WaitReadable(s, Clock::now() + kPatience)) {
        Bytes buffer(70000);
        const ssize_t n = recv(s, buffer.data(), buffer.size(), 0);
        reply.error = n < 0 ? errno : 0;
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        reply.bytes = std::move(buffer);
    }
    if (s >= 0) close(s);
    return reply;
}

Bytes LanFrame(ntp::Command command, const std::string& payload, const std::string& password) {
    ntp::ExchangeState state;
    ntp::SetPassword(state.CurPassword, password);
    ntp::BuildCommandFrame(state, ntp::KindByte(command, true), command, payload);
    const std::size_t n = ntp::CompleteLanFrame(state);
    return Bytes(state.SendBuf.begin(), state.SendBuf.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string AddressPayload(std::uint32_t a) {
    return ntp::EncodeAddress(std::to_string(a >> 24), std::to_string(a >> 16 & 0xFF),
                              std::to_string(a >> 8 & 0xFF), std::to_string(a & 0xFF));
}

// The combined write-all of the initial values with another clock address and time zone.
Bytes LanWriteAll(std::uint32_t clockAddress, const std::string& zone,
                  const std::string& password) {
    const std::array<std::string, 12> payloads = {
        "192168000001", "255255255000", AddressPayload(clockAddress),
        "051145123029", "+00",          "03600",
        "43200",        zone,           "28800",
        "68400",        "025",          "005"};
    ntp::ExchangeState state;
    ntp::SetPassword(state.CurPassword, password);
    ntp::BuildWriteAllFrame(state, ntp::WriteAllKindByte(true), payloads);
    const std::size_t n = ntp::CompleteLanFrame(state);
    return Bytes(state.SendBuf.begin(), state.SendBuf.begin() + static_cast<std::ptrdiff_t>(n));
}

// A value of a UDP read-all reply: the record of the letter, without letter and end byte.
std::string Record(const Bytes& reply, char letter) {
    for (std::size_t i = 3; i < reply.size(); ++i) {
        if (reply[i] == static_cast<std::uint8_t>(letter) && reply[i - 1] == 0xFF) {
            std::size_t end = i + 1;
            while (end < reply.size() && reply[end] != 0xFF) ++end;
            return Text(reply, i + 1, end - i - 1);
        }
    }
    if (reply.size() > 3 && reply[3] == static_cast<std::uint8_t>(letter)) {
        std::size_t end = 4;
        while (end < reply.size() && reply[end] != 0xFF) ++end;
        return Text(reply, 4, end - 4);
    }
    return "";
}

TEST(SimProcess, ItsSerialLinePicksUpAgainAfter50MBOfRandomBytes) {
    SimProcess sim({"--port", "0", "--no-udp", "--pty", "--log", "summary"});
    ASSERT_TRUE(sim.Started());
    const std::optional<std::string> ptyLine = sim.Line("PTY ");
    ASSERT_TRUE(ptyLine) << sim.Output();
    const int fd = open(ptyLine->substr(4).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(fd, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &raw), 0);

    std::mt19937 random(1225);
    std::vector<std::uint8_t> chunk(1 << 16);
    constexpr std::size_t kGarbage = 50u << 20;
    for (std::size_t done = 0; done < kGarbage; done += chunk.size()) {
        for (std::uint8_t& b : chunk) b = static_cast<std::uint8_t>(random());
        ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    }
    ASSERT_EQ(tcflush(fd, TCIFLUSH), 0);
    ASSERT_EQ(write(fd, kReadAll.data(), kReadAll.size()), 5);
    std::vector<std::uint8_t> reply;
    std::uint8_t buffer[256];
    ssize_t n;
    while (reply.size() < 140 && WaitReadable(fd, Clock::now() + kPatience) &&
           (n = read(fd, buffer, sizeof buffer)) > 0) {
        reply.insert(reply.end(), buffer, buffer + n);
    }
    close(fd);
    ASSERT_EQ(reply.size(), 140u) << sim.Output();
    EXPECT_EQ(Text(reply, 0, 17),
              "\xA0"
              "00G192168000001\xFF");
    // The quiet log counts what went by.
    EXPECT_TRUE(sim.Line(" pty bytes skipped")) << sim.Output();
    ASSERT_EQ(kill(sim.Pid(), SIGTERM), 0);
    EXPECT_EQ(sim.ExitCode(), std::optional<int>(0));
    EXPECT_EQ(sim.AllOutput().find(" <- pty"), std::string::npos);
}

// What the clock cannot hold it does not answer; what it holds it answers as it always has (a
// read-all is known by its first five bytes).
TEST(SimProcess, ADatagramLongerThanTheClockHoldsIsAnsweredWithNothing) {
    SimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.Started());
    const int port = UdpPort(sim);
    ASSERT_GT(port, 0) << sim.Output();
    struct Row {
        std::size_t length;
        bool answered;
    };
    for (const Row row : {Row{5, true}, Row{4096, true}, Row{4097, false}, Row{65000, false}}) {
        SCOPED_TRACE(row.length);
        Bytes request = kReadAll;
        request.resize(row.length, 0x31);
        const int s = ConnectedSocket(kLoopback, port);
        ASSERT_GE(s, 0);
        ASSERT_EQ(send(s, request.data(), request.size(), 0), static_cast<ssize_t>(row.length));
        // A write behind it, answered by its echo: had the long one been answered, that answer
        // would have come first.
        const Bytes write = LanFrame(ntp::Command::TimeInterval, "025", "");
        ASSERT_EQ(send(s, write.data(), write.size(), 0), static_cast<ssize_t>(write.size()));
        Bytes buffer(2048);
        std::vector<ssize_t> lengths;
        while (lengths.empty() || lengths.back() == 107) {
            ASSERT_TRUE(WaitReadable(s, Clock::now() + kPatience)) << sim.Output();
            lengths.push_back(recv(s, buffer.data(), buffer.size(), 0));
        }
        close(s);
        const std::vector<ssize_t> expected =
            row.answered ? std::vector<ssize_t>{107, 18} : std::vector<ssize_t>{18};
        EXPECT_EQ(lengths, expected) << sim.Output();
        if (!row.answered) {
            EXPECT_TRUE(sim.Line("datagram of " + std::to_string(row.length) +
                                 " bytes, more than the clock holds (4096): not answered"))
                << sim.Output();
        }
    }
}

// A clock taking a new clock address answers the write from the old one and then answers only
// at the new one; one off the loopback network or taken by another clock leaves it where it is.
TEST(SimProcess, AClockMovesToTheClockAddressWrittenToIt) {
    const std::uint32_t first = Ip(127, 0, 3, 1), second = Ip(127, 0, 3, 2);
    const std::uint32_t moved = Ip(127, 0, 3, 9), movedToo = Ip(127, 0, 3, 10);
    SimProcess sim({"--addresses", "127.0.3.1-127.0.3.2", "--port", "0", "--password", "pw"});
    ASSERT_TRUE(sim.Started());
    const int port = UdpPort(sim);
    ASSERT_GT(port, 0) << sim.Output();

    // A single C write: answered (the echo) from the old address, by a connected socket.
    const Bytes write = LanFrame(ntp::Command::Clock, AddressPayload(moved), "pw");
    const Reply echo = Ask(first, port, write);
    ASSERT_EQ(echo.bytes.size(), write.size()) << sim.Output();
    EXPECT_EQ(echo.bytes[0], 0xA0);
    EXPECT_TRUE(sim.Line("moved: 127.0.3.1:" + std::to_string(port) + " -> 127.0.3.9:"))
        << sim.Output();
    EXPECT_EQ(Ask(first, port, kReadAll).error, ECONNREFUSED);
    const Reply there = Ask(moved, port, kReadAll);
    ASSERT_EQ(there.bytes.size(), 107u) << sim.Output();
    EXPECT_EQ(Record(there.bytes, 'C'), "127000003009");

    // Inside the combined write-all, with another value beside it.
    ASSERT_EQ(Ask(second, port, LanWriteAll(movedToo, "+03", "pw")).bytes.size(), 117u);
    EXPECT_TRUE(sim.Line("moved: 127.0.3.2:")) << sim.Output();
    EXPECT_EQ(Ask(second, port, kReadAll).error, ECONNREFUSED);
    const Reply other = Ask(movedToo, port, kReadAll);
    EXPECT_EQ(Record(other.bytes, 'C'), "127000003010");
    EXPECT_EQ(Record(other.bytes, 'Z'), "+03");
    EXPECT_EQ(Record(Ask(moved, port, kReadAll).bytes, 'Z'), "+00");  // each clock its own

    // Off the loopback network, or where another clock answers: taken, but the clock stays.
    const struct {
        std::uint32_t address;
        const char* said;
    } stays[] = {{Ip(10, 0, 0, 9), "not moved: 10.0.0.9 is off the loopback network"},
                 {movedToo, "not moved: 127.0.3.10:"}};
    for (const auto& row : stays) {
        SCOPED_TRACE(row.said);
        const Bytes w = LanFrame(ntp::Command::Clock, AddressPayload(row.address), "pw");
        ASSERT_EQ(Ask(moved, port, w).bytes.size(), w.size()) << sim.Output();
        EXPECT_TRUE(sim.Line(row.said)) << sim.Output();
        const Reply still = Ask(moved, port, kReadAll);
        EXPECT_EQ(Record(still.bytes, 'C'), AddressPayload(row.address)) << sim.Output();
    }
    EXPECT_EQ(Record(Ask(movedToo, port, kReadAll).bytes, 'Z'), "+03");

    // A wrong password moves nothing.
    ASSERT_EQ(Ask(movedToo, port, LanFrame(ntp::Command::Clock, AddressPayload(first), "no"))
                  .bytes.size(),
              write.size());
    EXPECT_EQ(Record(Ask(movedToo, port, kReadAll).bytes, 'C'), "127000003010");
}

// Fresh clocks: one at a time at the factory address; each that takes a new address leaves it,
// and the next comes; the last leaves the factory address silent.
TEST(SimProcess, FreshClocksComeOneAfterAnotherAtTheFactoryAddress) {
    const std::uint32_t factory = Ip(127, 0, 0, 60);
    SimProcess sim(
        {"--fresh-clocks", "3", "--port", "0", "--fresh-delay", "50", "--password", "pw"});
    ASSERT_TRUE(sim.Started());
    const int port = UdpPort(sim);
    ASSERT_GT(port, 0) << sim.Output();
    const std::string at = " at 127.0.0.60:" + std::to_string(port);
    ASSERT_TRUE(sim.Line("fresh clock 1 of 3" + at)) << sim.Output();

    const struct {
        Bytes request;
        std::uint32_t to;
    } rows[] = {
        {LanFrame(ntp::Command::Clock, AddressPayload(Ip(127, 0, 5, 1)), "pw"), Ip(127, 0, 5, 1)},
        {LanWriteAll(Ip(127, 0, 5, 2), "-05", "pw"), Ip(127, 0, 5, 2)},
        {LanFrame(ntp::Command::Clock, AddressPayload(Ip(10, 1, 3, 12)), "pw"), 0},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const Reply fresh = Ask(factory, port, kReadAll);
        ASSERT_EQ(fresh.bytes.size(), 107u) << sim.Output();
        EXPECT_EQ(Record(fresh.bytes, 'C'), "127000000060");
        EXPECT_EQ(Record(fresh.bytes, 'Z'), "+00");  // the initial values, whatever the others took
        ASSERT_EQ(Ask(factory, port, rows[i].request).bytes.size(), rows[i].request.size());
        if (i < 2) {
            EXPECT_EQ(Record(Ask(rows[i].to, port, kReadAll).bytes, 'C'),
                      AddressPayload(rows[i].to));
            // Gone from the factory address until the next one comes.
            EXPECT_TRUE(sim.Line("fresh clock " + std::to_string(i + 2) + " of 3" + at))
                << sim.Output();
        } else {
            EXPECT_TRUE(sim.Line("gone: 127.0.0.60:" + std::to_string(port) +
                                 " -> 10.1.3.12, off the loopback network"))
                << sim.Output();
            EXPECT_TRUE(sim.Line("no fresh clock left: all 3 have come")) << sim.Output();
            EXPECT_EQ(Ask(factory, port, kReadAll).error, ECONNREFUSED);
        }
    }
    EXPECT_EQ(Record(Ask(Ip(127, 0, 5, 1), port, kReadAll).bytes, 'Z'), "+00");
    EXPECT_EQ(Record(Ask(Ip(127, 0, 5, 2), port, kReadAll).bytes, 'Z'), "-05");
}

// The pseudo-terminal is the line of the clock at the factory address: a clock that takes its
// address over the line moves on UDP and keeps the line until the next fresh clock comes.
TEST(SimProcess, FreshClocksTakeOverThePseudoTerminalAsTheyCome) {
    const std::uint32_t moved = Ip(127, 0, 5, 7);
    Bytes write = {0xBA, '0', '0', 'C'};
    for (const char c : AddressPayload(moved)) write.push_back(static_cast<std::uint8_t>(c));
    write.push_back(0xFF);
    for (const char* count : {"1", "2"}) {
        SCOPED_TRACE(count);
        SimProcess sim({"--fresh-clocks", count, "--port", "0", "--pty", "--fresh-delay", "50"});
        ASSERT_TRUE(sim.Started());
        const int port = UdpPort(sim);
        const std::optional<std::string> ptyLine = sim.Line("PTY ");
        ASSERT_TRUE(ptyLine) << sim.Output();
        const std::string pty = ptyLine->substr(4);
        ASSERT_EQ(Text(PtyReadAll(pty, 140), 34, 17),
                  "\xA0"
                  "00C127000000060\xFF");
        ASSERT_EQ(PtyAsk(pty, write, 17).size(), 17u);
        ASSERT_TRUE(sim.Line("moved: 127.0.0.60:")) << sim.Output();
        EXPECT_EQ(Record(Ask(moved, port, kReadAll).bytes, 'C'), AddressPayload(moved));
        // One clock: it keeps the line; two: the second one has it once it has come.
        const bool next = std::string(count) == "2";
        if (next) {
            ASSERT_TRUE(sim.Line("fresh clock 2 of 2")) << sim.Output();
        }
        EXPECT_EQ(Text(PtyReadAll(pty, 140), 34, 17),
                  "\xA0"
                  "00C" +
                      (next ? std::string("127000000060") : AddressPayload(moved)) + "\xFF");
    }
}

// A clock address written to the working memory only is undone by a power cycle, and the clock
// moves back with it.
TEST(SimProcess, APowerCycleMovesTheClockBackToItsNonVolatileAddress) {
    const std::uint32_t home = Ip(127, 0, 3, 21), away = Ip(127, 0, 3, 22);
    SimProcess sim({"--address", "127.0.3.21", "--port", "0"});
    ASSERT_TRUE(sim.Started());
    const int port = UdpPort(sim);
    ASSERT_GT(port, 0) << sim.Output();
    // First its own address into both memories, then another into the working one.
    ASSERT_EQ(Ask(home, port, LanFrame(ntp::Command::Clock, AddressPayload(home), "")).error, 0);
    ntp::ExchangeState state;
    ntp::BuildCommandFrame(state, ntp::KindByte(ntp::Command::Clock, false), ntp::Command::Clock,
                           AddressPayload(away));
    const Bytes volatileWrite(
        state.SendBuf.begin(),
        state.SendBuf.begin() + static_cast<std::ptrdiff_t>(ntp::CompleteLanFrame(state)));
    ASSERT_EQ(Ask(home, port, volatileWrite).bytes.size(), volatileWrite.size());
    ASSERT_TRUE(sim.Line("moved: 127.0.3.21:")) << sim.Output();
    EXPECT_EQ(Ask(away, port, kReadAll).bytes.size(), 107u);
    ASSERT_EQ(kill(sim.Pid(), SIGUSR1), 0);
    ASSERT_TRUE(sim.Line("moved: 127.0.3.22:")) << sim.Output();
    EXPECT_EQ(Ask(away, port, kReadAll).error, ECONNREFUSED);
    EXPECT_EQ(Record(Ask(home, port, kReadAll).bytes, 'C'), AddressPayload(home));
}

// The log formats its lines on a thread of its own from what the answering side handed over: the
// password fields stay hidden there too, also in a reply sent in two parts.
TEST(SimProcess, TheLogHidesPasswordsInRequestsAndInEveryPartOfAReply) {
    SimProcess sim({"--port", "0", "--password", "Zx8", "--split", "1"});
    ASSERT_TRUE(sim.Started());
    const int port = UdpPort(sim);
    ASSERT_GT(port, 0) << sim.Output();
    const Bytes change = LanFrame(ntp::Command::Password, ntp::EncodePassword("Qw9"), "Zx8");
    const Bytes wrong = LanFrame(ntp::Command::TimeInterval, "030", "Qw9x");
    for (const Bytes& request : {change, wrong}) {
        const int s = ConnectedSocket(kLoopback, port);
        ASSERT_GE(s, 0);
        ASSERT_EQ(send(s, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        std::size_t got = 0;
        Bytes buffer(256);
        while (got < request.size() && WaitReadable(s, Clock::now() + kPatience)) {
            const ssize_t n = recv(s, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        close(s);
        EXPECT_EQ(got, request.size());
    }
    EXPECT_TRUE(sim.Line("part 2 of 2")) << sim.Output();
    EXPECT_TRUE(sim.Line("part 2 of 2")) << sim.Output();
    ASSERT_EQ(kill(sim.Pid(), SIGTERM), 0);
    EXPECT_EQ(sim.ExitCode(), std::optional<int>(0));
    const std::string all = sim.AllOutput();
    EXPECT_NE(all.find("password change non-volatile: new password taken"), std::string::npos)
        << all;
    for (const char* secret : {"5A 78 38", "51 77 39", "Zx8", "Qw9"}) {
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
    }
}

// --log summary: no line per exchange, a line a second that counts them.
TEST(SimProcess, TheQuietLogCountsTheExchanges) {
    SimProcess sim({"--port", "0", "--log", "summary"});
    ASSERT_TRUE(sim.Started());
    const int port = UdpPort(sim);
    ASSERT_GT(port, 0) << sim.Output();
    constexpr int kRequests = 1000;
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_EQ(Ask(kLoopback, port, kReadAll).bytes.size(), 107u) << i;
    }
    // Not a command, and longer than the clock holds: counted, not answered.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = SimAddress(kLoopback, port);
    for (const Bytes& unanswered : {Bytes{0x31}, Bytes(5000, 0x31)}) {
        sendto(s, unanswered.data(), unanswered.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }
    close(s);
    const std::optional<std::string> last = sim.Line("1002 requests in all");
    ASSERT_TRUE(last) << sim.Output();
    ASSERT_EQ(kill(sim.Pid(), SIGTERM), 0);
    EXPECT_EQ(sim.ExitCode(), std::optional<int>(0));
    const std::string all = sim.AllOutput();
    EXPECT_EQ(all.find("<- udp"), std::string::npos);
    EXPECT_EQ(all.find("-> udp"), std::string::npos);
    // Every summary line's counts add up to all requests.
    int requests = 0, answered = 0, unanswered = 0, oversizedCount = 0;
    for (std::size_t at = 0; (at = all.find(" summary: ", at)) != std::string::npos; ++at) {
        int r = 0, u = 0, p = 0, a = 0, n = 0, o = 0;
        ASSERT_EQ(std::sscanf(all.c_str() + at,
                              " summary: %d requests (%d udp, %d pty), %d answered, %d not "
                              "answered, %d oversized",
                              &r, &u, &p, &a, &n, &o),
                  6)
            << all.substr(at, 200);
        requests += r;
        answered += a;
        unanswered += n;
        oversizedCount += o;
    }
    EXPECT_EQ(requests, kRequests + 2);
    EXPECT_EQ(answered, kRequests);
    EXPECT_EQ(unanswered, 2);
    EXPECT_EQ(oversizedCount, 1);
}

TEST(SimProcess, UsageErrorsOfItsNewOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"--fresh-clocks", "0"},
        {"--fresh-clocks", "2", "--address", "127.0.0.1"},
        {"--fresh-clocks", "2", "--addresses", "127.0.0.1-127.0.0.3"},
        {"--fresh-clocks", "2", "--factory", "10.0.0.60"},
        {"--fresh-clocks", "2", "--no-udp", "--pty"},
        {"--factory", "127.0.0.9"},
        {"--fresh-delay", "10"},
        {"--log", "loud"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> options = args;
        options.insert(options.end(), {"--port", "0"});
        SimProcess sim(options);
        ASSERT_TRUE(sim.Started());
        EXPECT_EQ(sim.ExitCode(), std::optional<int>(2)) << args.front() << ' ' << args.back();
        EXPECT_EQ(sim.AllOutput(), "");
    }
    SimProcess help({"--help"});
    const std::string text = help.AllOutput();
    for (const char* option : {"--fresh-clocks", "--factory", "--fresh-delay", "--log"}) {
        EXPECT_NE(text.find(option), std::string::npos) << option;
    }
}

}  // namespace
