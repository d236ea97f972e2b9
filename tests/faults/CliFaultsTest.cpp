// Faults met by ntpclock-cli, run as a process against clock peers on loopback and on a
// pseudo-terminal: datagrams from other loopback addresses during its exchanges, empty and
// oversized datagrams, replies that come twice, port 6869 held by another program, and a serial
// device that vanishes. In each the tool ends in bounded time with one clear line and the exit
// status of what happened, and never takes another host's datagram for the clock's reply.
//
// Covered elsewhere: no answer and a wrong password (cli/CliTest WrongPasswordAndNoAnswer), the
// judging of single datagrams without sockets (cli/ExchangeTest).
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonObject>
#include <QProcess>
#include <QUdpSocket>
#include <functional>

#include "DatagramSender.h"
#include "DeviceName.h"
#include "Harness.h"
#include "support/PtyClockPeer.h"
#include "support/UdpClockPeer.h"

namespace faulttest {
namespace {

using clitest::CliResult;
using clitest::RunCli;
using testsupport::ClockParams;
using testsupport::PtyClockPeer;
using testsupport::UdpClockPeer;
using Behaviour = UdpClockPeer::Behaviour;

const std::vector<std::string> kOtherAddresses = {"127.0.0.2", "127.0.0.3", "127.0.0.4",
                                                  "127.0.0.9"};

std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

// A UDP port that nothing holds now, for the tool's local port (so that a flood can aim at it).
std::uint16_t FreeLocalPort() {
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0));
    return probe.localPort();
}

class CliLanFaultsTest : public testing::Test {
  protected:
    void SetUp() override { peer.SetParams(ClockParams::Example()); }
    QString Host() const {
        return QString::fromStdString(peer.Address()) + ':' + QString::number(peer.Port());
    }
    CliResult Cli(const QStringList& args, std::uint16_t localPort = 0) {
        return RunCli(
            args + QStringList{"--host", Host(), "--local-port", QString::number(localPort)},
            {{"NTPCLOCK_PASSWORD", "pw"}});  // the peer takes any password
    }
    static QString Gateway(const CliResult& r) {
        return r.Json()
            .first()
            .toObject()
            .value("parameters")
            .toObject()
            .value("gateway")
            .toString();
    }

    UdpClockPeer peer;
};

// Read-all replies with other values, wrong-password echoes, empty and oversized datagrams from
// four other loopback addresses, aimed at the tool's port while it waits for the clock: it takes
// only the clock's replies. A thousand a second, which the socket's buffer holds while the tool
// is busy for a moment (it traces each of them), so that no reply is lost to the flood.
TEST_F(CliLanFaultsTest, AFloodFromOtherLoopbackAddressesIsIgnored) {
    ClockParams strangers = ClockParams::Example();
    strangers.gateway = "172016000009";
    const std::uint16_t port = FreeLocalPort();
    DatagramFlood flood(kOtherAddresses, port,
                        {testsupport::BuildLanReadAllReply(strangers),
                         testsupport::ToBytes("\xA0"
                                              "00N00120\xFF"
                                              "E        \xFF"),
                         Bytes{}, Bytes(1500, 0xA0)},
                        20000, std::chrono::microseconds(1000));
    // The clock takes its time, so that the flood meets the tool waiting.
    peer.SetBehaviour(Behaviour::LateReply);
    peer.SetLateReplyMs(300);
    flood.Start();
    const CliResult read = Cli({"read", "--json", "--trace", "--timeout", "2000"}, port);
    const CliResult write =
        Cli({"write", "--sync-period", "120", "--gateway", "10.0.0.1", "--timeout", "2000"}, port);
    const bool flooding = flood.Running();
    flood.Stop();
    EXPECT_TRUE(flooding) << "the flood ended before the tool, after " << flood.Sent();
    ASSERT_EQ(read.exit, 0) << Show(read);
    EXPECT_EQ(Gateway(read), "10.1.2.254");
    // The trace shows the datagrams that came from elsewhere.
    EXPECT_GT(read.err.count(QStringLiteral(" udp 127.0.0.2:")), 10) << Show(read);
    EXPECT_EQ(write.exit, 0) << Show(write);
    EXPECT_EQ(peer.Params().syncPeriod, "00120");
    EXPECT_EQ(peer.Params().gateway, "010000000001");
}

// Datagrams faster than the tool can read them, from other addresses, and a clock that does not
// answer: the tool's time-out still runs while they come, and it ends with "no reply".
TEST_F(CliLanFaultsTest, AFloodFasterThanTheToolReadsDoesNotHoldItsTimeOut) {
    const std::uint16_t port = FreeLocalPort();
    DatagramFlood flood(kOtherAddresses, port,
                        {testsupport::ToBytes("\xA0"
                                              "00A\xFF")},
                        3000000, std::chrono::microseconds(0));
    peer.SetBehaviour(Behaviour::Silent);
    flood.Start();
    const CliResult r = Cli({"read", "--timeout", "300"}, port);
    const bool flooding = flood.Running();
    flood.Stop();
    EXPECT_TRUE(flooding) << "the flood of " << flood.Sent() << " ended before the tool";
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_TRUE(r.out.contains("no reply within 300 ms")) << Show(r);
}

// What comes back from the clock's address and port instead of the reply, or beside it.
TEST_F(CliLanFaultsTest, EmptyOversizedAndDoubledDatagramsFromTheClock) {
    struct Row {
        const char* name;
        Behaviour behaviour;
        std::size_t oversizedLength;
        int exit;
        const char* says;  // in the output
    } rows[] = {
        {"1024 bytes", Behaviour::Oversized, 1024, 1, "a datagram of 1024 bytes"},
        {"the largest datagram", Behaviour::Oversized, 65507, 1, "a datagram of 65507 bytes"},
        {"an empty datagram", Behaviour::EmptyDatagram, 0, 1, "no reply within 300 ms"},
        {"the reply twice", Behaviour::TwoDatagrams, 0, 0, "1 succeeded"},
        {"the reply from another address", Behaviour::FromOtherAddress, 0, 1,
         "no reply within 300 ms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        peer.SetBehaviour(row.behaviour);
        if (row.oversizedLength) peer.SetOversizedLength(row.oversizedLength);
        const CliResult r = Cli({"read", "--timeout", "300"});
        EXPECT_EQ(r.exit, row.exit) << Show(r);
        EXPECT_TRUE(r.All().contains(QString::fromUtf8(row.says))) << Show(r);
    }
}

// Datagrams from the clock's address but another port come from another program: an empty and
// an oversized one just before the reply change nothing.
TEST_F(CliLanFaultsTest, DatagramsFromAnotherPortOfTheClocksAddressAreIgnored) {
    DatagramSender stray(peer.Address());
    const std::uint16_t port = FreeLocalPort();
    peer.SetCustomAnswer([&](const Bytes&) {
        stray.Send(port, Bytes{});
        stray.Send(port, Bytes(65507, 0xA0));
        return std::optional<Bytes>();
    });
    const CliResult r = Cli({"read", "--json", "--timeout", "1000"}, port);
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(Gateway(r), "10.1.2.254");
}

// Two parameters written one after the other, each reply coming twice: the second copy of the
// first reply must not be taken for the reply to the second write.
TEST_F(CliLanFaultsTest, EachOfSeveralRepliesTwiceIsTakenOnce) {
    peer.SetBehaviour(Behaviour::TwoDatagrams);
    const CliResult r =
        Cli({"write", "--sync-period", "120", "--gateway", "10.0.0.1", "--timeout", "1000"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(peer.Params().syncPeriod, "00120");
    EXPECT_EQ(peer.Params().gateway, "010000000001");
}

// Its default local port 6869 held by another program (the window): the tool says so, and the
// holder gets none of the tool's replies.
TEST_F(CliLanFaultsTest, Port6869HeldByAnotherProgramIsReported) {
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 6869, QAbstractSocket::DontShareAddress));
    const CliResult r =
        RunCli({"read", "--host", Host(), "--timeout", "1000"});  // the default local port
    EXPECT_EQ(r.exit, 0) << Show(r);  // the peer answers to the port the request came from
    EXPECT_TRUE(r.err.contains("6869")) << Show(r);
    EXPECT_FALSE(holder.hasPendingDatagrams());
}

// The serial device goes away: before the tool opens it, while it waits for the reply, and
// between two of its exchanges. One line says what failed; the exit status is a failure (a
// device that is not there at all is a usage error: nothing was sent).
// A clock of the test's own that answers each datagram with what answer makes of it (any number
// of datagrams), from a thread of its own, on 127.0.0.1 and a free port.
class HandMadeClock {
  public:
    using Answer = std::function<std::vector<Bytes>(const Bytes& request)>;
    explicit HandMadeClock(Answer answer) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = LoopbackAddress("127.0.0.1", 0);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HandMadeClock() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    QString Host() const { return "127.0.0.1:" + QString::number(port_); }

  private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            std::uint8_t buffer[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) continue;
            for (const Bytes& reply : answer_(Bytes(buffer, buffer + n))) {
                ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                         length);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    Answer answer_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The echo the clock sends for a write: the request with A0 as its first byte.
Bytes Echo(const Bytes& request) {
    Bytes echo = request;
    if (!echo.empty()) echo[0] = 0xA0;
    return echo;
}

// Clocks that frame their echo of the password in ways no frame shape tells the trace about: a
// trailer mark it does not know, a reply split after the mark, a reply split inside the
// password. The password shows in no output of the tool, traced or not.
TEST(CliTraceFaultsTest, ThePasswordShowsNowhereWhateverTheFraming) {
    const std::string password = "abcdefgh";
    const struct {
        const char* name;
        HandMadeClock::Answer answer;
    } clocks[] = {
        {"unknown trailer mark",
         [](const Bytes& r) {
             Bytes e = Echo(r);
             if (e.size() >= 10) e[e.size() - 10] = 'X';
             return std::vector<Bytes>{e};
         }},
        {"split after the mark",
         [](const Bytes& r) {
             const Bytes e = Echo(r);
             const std::size_t at = e.size() >= 9 ? e.size() - 9 : 0;
             return std::vector<Bytes>{Bytes(e.begin(), e.begin() + at),
                                       Bytes(e.begin() + at, e.end())};
         }},
        {"split inside the password",
         [](const Bytes& r) {
             const Bytes e = Echo(r);
             const std::size_t at = e.size() >= 5 ? e.size() - 5 : 0;
             return std::vector<Bytes>{Bytes(e.begin(), e.begin() + at),
                                       Bytes(e.begin() + at, e.end())};
         }},
        {"unknown mark, then split",
         [](const Bytes& r) {
             Bytes e = Echo(r);
             if (e.size() >= 10) e[e.size() - 10] = 'X';
             const std::size_t at = e.size() >= 7 ? e.size() - 7 : 0;
             return std::vector<Bytes>{Bytes(e.begin(), e.begin() + at),
                                       Bytes(e.begin() + at, e.end())};
         }},
    };
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.name);
        HandMadeClock clock(c.answer);
        for (const QStringList& output : {QStringList{"--trace"}, QStringList{"--trace", "--json"},
                                          QStringList{"--json-lines"}}) {
            const CliResult r = RunCli(QStringList{"write", "--host", clock.Host(), "--time-zone",
                                                   "3", "--timeout", "300", "--local-port", "0"} +
                                           output,
                                       {{"NTPCLOCK_PASSWORD", QString::fromStdString(password)}});
            EXPECT_NE(r.exit, 2) << Show(r);
            if (output.contains("--trace")) {
                EXPECT_GE(r.err.count(" <- ["), 1) << Show(r);
            }
            for (const char* part : {"abc", "cde", "fgh", "61 62 63", "64 65 66", "66 67 68"}) {
                EXPECT_FALSE(r.All().contains(part)) << part << "\n" << Show(r);
            }
        }
    }
}

// Bytes from a clock reach the terminal escaped: a read-all reply with an escape sequence and a
// C1 control (in UTF-8) where the synchronisation period belongs.
TEST_F(CliLanFaultsTest, ControlBytesInAReplyAreEscaped) {
    Bytes reply = testsupport::BuildLanReadAllReply(ClockParams::Example());
    const Bytes period = {'N', '0', '0', '6', '0', '0'};
    const auto at = std::search(reply.begin(), reply.end(), period.begin(), period.end());
    ASSERT_NE(at, reply.end());
    at[1] = 0x1B;  // ESC
    at[2] = '[';
    at[3] = 0xC2;  // U+009B, the C1 CSI, in UTF-8
    at[4] = 0x9B;
    peer.SetReadAllReply(reply);
    for (const QStringList& output : {QStringList{}, QStringList{"--json"}}) {
        const CliResult r = Cli(QStringList{"read"} + output);
        EXPECT_EQ(r.exit, 1) << Show(r);
        EXPECT_FALSE(r.All().contains(QChar(0x1B))) << Show(r);
        EXPECT_FALSE(r.All().contains(QChar(0x9B))) << Show(r);
        EXPECT_TRUE(r.All().contains("bad reply")) << Show(r);
        if (output.isEmpty()) {
            EXPECT_TRUE(r.out.contains("\\x1B[\\xC2\\x9B")) << Show(r);
        }
    }
}

TEST(CliSerialFaultsTest, TheDeviceVanishes) {
    struct Row {
        const char* name;
        QStringList command;
        int closeAtFrame;  // 0: the device is gone before the tool starts
        int exit;
        const char* says;
    } rows[] = {
        {"before the start", {"read"}, 0, 2, "no such device"},
        {"during the wait", {"read"}, 1, 1, "no reply"},
        // After the read, at the first frame of the write-all: the next frame finds no line.
        {"between exchanges",
         {"write", "--sync-period", "120", "--gateway", "10.0.0.1"},
         2,
         1,
         "the line did not take the frame of netmask (1 of 12 sent before it)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto peer = std::make_unique<PtyClockPeer>();
        DeviceName name(*peer);
        ASSERT_TRUE(name.Linked());
        const QString path = QString::fromStdString(name.Path());
        PtyClockPeer* p = peer.get();
        if (row.closeAtFrame == 0) {
            peer.reset();
            name.Remove();
        } else if (row.closeAtFrame == 1) {
            p->SetBehaviour(PtyClockPeer::Behaviour::ClosePeer);
        } else {
            const std::size_t at = static_cast<std::size_t>(row.closeAtFrame);
            p->SetCustomAnswer([p, at, &name](const Bytes&) {
                if (p->FrameCount() + 1 == at) {
                    name.Remove();
                    p->SetBehaviour(PtyClockPeer::Behaviour::ClosePeer);
                }
                return std::optional<Bytes>();
            });
        }
        const CliResult r = RunCli(row.command + QStringList{"--serial", path, "--baud", "115200"});
        EXPECT_EQ(r.exit, row.exit) << Show(r);
        EXPECT_TRUE(r.All().contains(QString::fromUtf8(row.says))) << Show(r);
        if (peer) {
            EXPECT_TRUE(peer->Closed());
            EXPECT_EQ(peer->FrameCount(), static_cast<std::size_t>(row.closeAtFrame));
        }
    }
}

// A serial device the user may not use: the tool says why, names the group whose members may,
// and fails without sending anything. Run as nobody, for whom the pseudo-terminal (root's, no
// access for others) is closed.
TEST(CliSerialFaultsTest, ADeviceTheUserMayNotUseNamesTheGroupThatMay) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as another user";
    PtyClockPeer peer;
    const QString path = QString::fromStdString(peer.SlavePath());
    ASSERT_EQ(::chmod(peer.SlavePath().c_str(), 0600), 0);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(99);
        }
    });
    p.start(QStringLiteral(NTPCLOCK_CLI_PATH), {"read", "--serial", path});
    ASSERT_TRUE(p.waitForFinished(15000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(path + ": cannot be opened: Permission denied; the user must be in "
                                    "the dialout group"))
        << err.toStdString();
    EXPECT_EQ(peer.FrameCount(), 0u);
}

}  // namespace
}  // namespace faulttest
