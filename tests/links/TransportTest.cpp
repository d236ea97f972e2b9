// The real transports on this machine only: UDP over loopback, serial over a pseudo-terminal
// (Linux only; on Windows the serial link is tested in the core and the exchange driver).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <atomic>
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>

#include "links/PlainUdpSocket.h"
#include "links/PosixSerialTransport.h"
#include "links/QtSerialTransport.h"
#include "links/SerialOpenError.h"
#include "links/SerialTransport.h"
#include "support/MessageRecorder.h"

namespace {

using testsupport::WaitUntil;

// The one host lookup of both programs, on names this machine answers itself (no name server).
TEST(LookupIpv4, AnswersTheFirstIpv4AddressOrNothing) {
    const struct {
        const char* name;
        std::optional<std::uint32_t> address;
    } cases[] = {
        {"localhost", 0x7F000001},  // the hosts file: IPv4 even where ::1 comes first
        {"127.0.0.2", 0x7F000002},  // an address is its own answer
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(links::LookupIpv4(QString::fromUtf8(c.name)), c.address) << c.name;
    }
}

// The real socket as each program uses it: the window's (each send at once, one batch read per
// notice) and the fleet's (sends batched, every waiting datagram read).
class PlainUdpSocketTest : public testing::TestWithParam<links::PlainUdpSocket::Options> {};

INSTANTIATE_TEST_SUITE_P(Uses, PlainUdpSocketTest,
                         testing::Values(links::PlainUdpSocket::Options{},
                                         links::PlainUdpSocket::Options{.receiveBytes = 256 * 1024,
                                                                        .batchSends = true,
                                                                        .readAll = true}),
                         [](const testing::TestParamInfo<links::PlainUdpSocket::Options>& info) {
                             return std::string(info.param.batchSends ? "Fleet" : "Window");
                         });

// The bytes of a datagram, kept beyond the handler (the socket lends its room only for the call).
QByteArray Kept(const links::Datagram& d) {
    return QByteArray(d.data.constData(), d.data.size());
}

TEST_P(PlainUdpSocketTest, BindsExclusivelyAndEachSocketGetsItsOwnReplies) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QUdpSocket::readyRead, [&] {
        while (peer.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray data(static_cast<int>(peer.pendingDatagramSize()), '\0');
            peer.readDatagram(data.data(), data.size(), &from, &port);
            peer.writeDatagram(data, from, port);  // echo to the sender's port
        }
    });

    links::PlainUdpSocket first(GetParam()), second(GetParam());
    EXPECT_EQ(first.LocalPort(), 0);  // no socket before the first bind or send
    EXPECT_TRUE(first.Rebind(0));
    const std::uint16_t taken = first.LocalPort();
    ASSERT_NE(taken, 0);
    EXPECT_FALSE(second.Rebind(taken));  // taken: the second socket gets another port
    EXPECT_NE(second.LocalPort(), taken);
    EXPECT_NE(second.LocalPort(), 0);

    struct Got {
        QByteArray data;
        std::uint32_t ipv4;
        std::uint16_t port;
    };
    std::vector<Got> gotFirst, gotSecond;
    first.onDatagram = [&](const links::Datagram& d) {
        gotFirst.push_back({Kept(d), d.senderIpv4, d.senderPort});
    };
    second.onDatagram = [&](const links::Datagram& d) {
        gotSecond.push_back({Kept(d), d.senderIpv4, d.senderPort});
    };
    // The receive buffer takes more than 1024 bytes, so that the window can refuse such a reply
    // by its length; a datagram longer than a batched send's room goes out on its own.
    const QByteArray big(1500, 'x');
    ASSERT_TRUE(first.Send(0x7F000001, peer.localPort(), "one"));
    ASSERT_TRUE(second.Send(0x7F000001, peer.localPort(), big));
    ASSERT_TRUE(WaitUntil([&] { return gotFirst.size() == 1 && gotSecond.size() == 1; }));
    EXPECT_EQ(gotFirst[0].data, "one");
    EXPECT_EQ(gotSecond[0].data, big);
    EXPECT_EQ(gotFirst[0].ipv4, 0x7F000001u);  // plain IPv4, not a mapped address
    EXPECT_EQ(gotFirst[0].port, peer.localPort());
}

TEST_P(PlainUdpSocketTest, ASendWithoutABoundSocketBindsOneOfTheSystemsChoosing) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    links::PlainUdpSocket t(GetParam());
    ASSERT_TRUE(t.Send(0x7F000001, peer.localPort(), "first"));
    ASSERT_TRUE(WaitUntil([&] { return peer.hasPendingDatagrams(); }));
    const QNetworkDatagram d = peer.receiveDatagram();
    EXPECT_EQ(d.data(), "first");
    EXPECT_NE(t.LocalPort(), 0);
    EXPECT_EQ(d.senderPort(), t.LocalPort());
}

TEST_P(PlainUdpSocketTest, RebindLosesTheOldSocketsDatagrams) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    links::PlainUdpSocket t(GetParam());
    t.Rebind(0);
    const std::uint16_t oldPort = t.LocalPort();
    int got = 0;
    t.onDatagram = [&](const links::Datagram&) { ++got; };
    t.Rebind(0);
    peer.writeDatagram("late", QHostAddress::LocalHost, oldPort);
    testsupport::RunEventLoop(100);
    EXPECT_EQ(got, 0);
}

// More datagrams than one batch, waiting at once: every one is handled, in order, and the room
// lent to the handler holds the datagram's bytes only.
TEST_P(PlainUdpSocketTest, ABacklogLongerThanABatchIsHandledWhole) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    links::PlainUdpSocket t(GetParam());
    t.Rebind(0);
    std::vector<QByteArray> got;
    t.onDatagram = [&](const links::Datagram& d) { got.push_back(Kept(d)); };
    // Within what the window's receive buffer holds at once.
    constexpr int kCount = 70;
    std::vector<QByteArray> sent;
    for (int i = 0; i < kCount; ++i) {
        // Long and short in turn: each is handed over at its own length.
        sent.push_back(i % 2 ? QByteArray::number(i)
                             : QByteArray(40, static_cast<char>('a' + i % 26)));
        peer.writeDatagram(sent.back(), QHostAddress::LocalHost, t.LocalPort());
    }
    ASSERT_TRUE(WaitUntil([&] { return got.size() == sent.size(); }));
    EXPECT_EQ(got, sent);
}

// A handler that sends again (the window sets the local port anew at every send, which replaces
// the socket that is signalling) gets the answer on the new socket.
TEST_P(PlainUdpSocketTest, AHandlerThatRebindsAndSendsGetsTheNextReply) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QUdpSocket::readyRead, [&] {
        while (peer.hasPendingDatagrams()) {
            const QNetworkDatagram d = peer.receiveDatagram();
            peer.writeDatagram(d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort()));
        }
    });
    links::PlainUdpSocket t(GetParam());
    t.Rebind(0);
    std::vector<QByteArray> got;
    t.onDatagram = [&](const links::Datagram& d) {
        got.push_back(Kept(d));
        if (got.size() < 3) {
            t.Rebind(0);
            t.Send(0x7F000001, peer.localPort(), QByteArray::number(got.size() + 1));
        }
    };
    ASSERT_TRUE(t.Send(0x7F000001, peer.localPort(), "1"));
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (std::vector<QByteArray>{"1", "2", "3"}));
}

// A datagram to a port where nobody listens (the system answers it with ICMP, which Windows
// reports as a reset on the next receive unless told not to) does not stop the replies.
TEST_P(PlainUdpSocketTest, ADatagramToAClosedPortDoesNotStopTheReplies) {
    QUdpSocket closed;
    ASSERT_TRUE(closed.bind(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.localPort();
    closed.close();
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QUdpSocket::readyRead, [&] {
        while (peer.hasPendingDatagrams()) {
            const QNetworkDatagram d = peer.receiveDatagram();
            peer.writeDatagram(d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort()));
        }
    });
    links::PlainUdpSocket t(GetParam());
    t.Rebind(0);
    std::vector<QByteArray> got;
    t.onDatagram = [&](const links::Datagram& d) { got.push_back(Kept(d)); };
    const char* const texts[] = {"one", "two"};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        ASSERT_TRUE(t.Send(0x7F000001, closedPort, "nobody"));
        testsupport::RunEventLoop(20);
        ASSERT_TRUE(t.Send(0x7F000001, peer.localPort(), texts[i]));
        ASSERT_TRUE(WaitUntil([&] { return got.size() == i + 1; })) << texts[i];
    }
    EXPECT_EQ(got, (std::vector<QByteArray>{"one", "two"}));
}

#ifndef _WIN32
// A pseudo-terminal pair; the transport opens the slave by its path.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;
    Pty() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        termios raw{};
        tcgetattr(master, &raw);
        cfmakeraw(&raw);
        tcsetattr(master, TCSANOW, &raw);
        path = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void Write(const char* bytes, std::size_t n) const { (void)!::write(master, bytes, n); }
};

TEST(QtSerialTransport, OpensExclusivelyAndTakesOnlySettingsItCanApply) {
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    links::QtSerialTransport port, other;
    ASSERT_TRUE(port.Open(pty.path));
    EXPECT_FALSE(other.Open(pty.path));

    ntp::SerialLineSettings s{9600, 8, 1, 0, 0xFF};  // odd parity (a pseudo-terminal refuses even)
    EXPECT_TRUE(port.SetState(s));
    ntp::SerialLineSettings back{};
    ASSERT_TRUE(port.GetState(back));
    EXPECT_EQ(back.BaudRate, 9600u);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, 1);
    EXPECT_EQ(back.StopBits, 0);

    for (const ntp::SerialLineSettings refused :
         {ntp::SerialLineSettings{9600, 4, 0, 0, 0xFF}, ntp::SerialLineSettings{0, 8, 0, 0, 0xFF},
          ntp::SerialLineSettings{9600, 8, 7, 0, 0xFF},
          ntp::SerialLineSettings{9600, 8, 0, 1, 0xFF},
          ntp::SerialLineSettings{4294967291u, 8, 0, 0, 0xFF}}) {
        EXPECT_FALSE(port.SetState(refused)) << refused.BaudRate << " " << int(refused.ByteSize);
    }
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.StartWrite(reinterpret_cast<const std::uint8_t*>("x"), 1));
}

// The behaviours that both serial transports share, each on a pseudo-terminal: the QSerialPort
// one (the real port on Windows) and the one on the terminal device itself (the real port on
// Unix).
template <typename T>
class SerialTransportTest : public testing::Test {};
struct TransportName {
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, links::QtSerialTransport> ? "QSerialPort" : "TerminalDevice";
    }
};
using SerialTransports = testing::Types<links::QtSerialTransport, links::PosixSerialTransport>;
TYPED_TEST_SUITE(SerialTransportTest, SerialTransports, TransportName);

TYPED_TEST(SerialTransportTest, ReadEndsAfterASilenceLongerThanTheIntervalTimeout) {
    Pty pty;
    TypeParam port;
    ASSERT_TRUE(port.Open(pty.path));
    ASSERT_TRUE(port.SetTimeouts({20, 1, 51, 1, 51}));
    std::thread peer([&] {
        pty.Write("\xA0\x31", 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.Write("\x32\xFF", 2);
    });
    ASSERT_EQ(port.WaitForData(2000), links::SerialTransport::WaitResult::DataArrived);
    std::uint8_t buffer[1024] = {};
    const auto first = port.Read(buffer, sizeof buffer, 2000);
    ASSERT_TRUE(first.accepted);
    EXPECT_EQ(first.count, 2u);
    EXPECT_FALSE(first.cycleEnded);
    ASSERT_EQ(port.WaitForData(2000), links::SerialTransport::WaitResult::DataArrived);
    const auto second = port.Read(buffer, sizeof buffer, 2000);
    peer.join();
    ASSERT_TRUE(second.accepted);
    EXPECT_EQ(second.count, 2u);
    EXPECT_EQ(buffer[0], 0x32);
}

// A line that trickles bytes faster than the interval time-out never lets a read finish on
// silence; the read still ends when its cycle's time is up, and says so.
TYPED_TEST(SerialTransportTest, AReadEndsWithItsCycleOnATricklingLine) {
    Pty pty;
    TypeParam port;
    ASSERT_TRUE(port.Open(pty.path));
    // 300 bit/s: silence of 148 ms ends a read, which may last 74 ms a byte plus 3788 ms.
    ASSERT_TRUE(port.SetTimeouts({148, 74, 3788, 74, 3788}));
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        while (!stop) {
            pty.Write("\x31", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    ASSERT_EQ(port.WaitForData(2000), links::SerialTransport::WaitResult::DataArrived);
    std::uint8_t buffer[1024] = {};
    const auto read = port.Read(buffer, sizeof buffer, 300);
    const bool stillTrickling = !stop;
    stop = true;
    peer.join();
    EXPECT_TRUE(stillTrickling);
    EXPECT_TRUE(read.accepted);
    EXPECT_TRUE(read.cycleEnded);
    EXPECT_GT(read.count, 0u);
}

// Opening a port takes the device's line settings as they are and changes none of them. (A
// pseudo-terminal holds its speed and stop bits; it keeps 8 data bits without parity whatever
// is set.)
TYPED_TEST(SerialTransportTest, OpeningLeavesTheDevicesSettingsAsTheyAre) {
    Pty pty;
    const struct {
        speed_t speed;
        std::uint32_t bitsPerSecond;
        bool twoStopBits;
    } rows[] = {{B38400, 38400, false}, {B4800, 4800, true}, {B110, 110, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bitsPerSecond);
        termios tio{};
        ASSERT_EQ(tcgetattr(pty.slave, &tio), 0);
        cfsetispeed(&tio, row.speed);
        cfsetospeed(&tio, row.speed);
        tio.c_cflag = row.twoStopBits ? (tio.c_cflag | CSTOPB) : (tio.c_cflag & ~CSTOPB);
        ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &tio), 0);
        ASSERT_EQ(tcgetattr(pty.slave, &tio), 0);

        TypeParam port;
        ASSERT_TRUE(port.Open(pty.path));
        ntp::SerialLineSettings shown{};
        ASSERT_TRUE(port.GetState(shown));
        EXPECT_EQ(shown.BaudRate, row.bitsPerSecond);
        EXPECT_EQ(shown.ByteSize, 8);
        EXPECT_EQ(shown.Parity, 0);
        EXPECT_EQ(shown.StopBits, row.twoStopBits ? 2 : 0);

        termios after{};
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_EQ(cfgetospeed(&after), row.speed);
        EXPECT_EQ(after.c_cflag & (CSIZE | PARENB | CSTOPB),
                  tio.c_cflag & (CSIZE | PARENB | CSTOPB));
        port.Close();
    }
}

// A frame is on its way to the device when the write returns, before any flush or event loop,
// so a pause after it really comes after it.
TYPED_TEST(SerialTransportTest, AWrittenFrameReachesTheDeviceAtOnce) {
    Pty pty;
    TypeParam port;
    ASSERT_TRUE(port.Open(pty.path));
    const std::uint8_t frame[] = {0xA0, 0x30, 0x30, 0x41, 0xFF};
    ASSERT_TRUE(port.StartWrite(frame, sizeof frame));
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    char got[8] = {};
    EXPECT_EQ(::read(pty.master, got, sizeof got), 5);
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// An open port that nobody reads holds a bounded input queue however long the device sends.
TYPED_TEST(SerialTransportTest, AnIdlePortHoldsABoundedInputQueueUnderAStream) {
    Pty pty;
    TypeParam port;
    ASSERT_TRUE(port.Open(pty.path));
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::atomic<long> offered{0};
    std::thread device([&] {
        const std::string chunk(4096, '\x31');
        while (!stop) {
            if (::write(pty.master, chunk.data(), chunk.size()) < 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            offered += static_cast<long>(chunk.size());
        }
    });
    testsupport::RunEventLoop(300);
    const long before = ResidentKiB();
    // The event loop runs (the port reads what it may) until the device has sent 50 MB; on a
    // busy machine that takes longer, so the bound is the amount, not the time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (offered.load() <= 50L * 1024 * 1024 && std::chrono::steady_clock::now() < deadline) {
        testsupport::RunEventLoop(250);
    }
    const long after = ResidentKiB();
    stop = true;
    device.join();
    EXPECT_GT(offered.load(), 50L * 1024 * 1024) << "the device kept sending";
    EXPECT_LT(after - before, 8 * 1024) << "KiB grown while the device sent";
}

TYPED_TEST(SerialTransportTest, WritesGoOutAndTheResultIsKnownWithoutWaiting) {
    Pty pty;
    TypeParam port;
    ASSERT_TRUE(port.Open(pty.path));
    const std::uint8_t frame[] = {0xA0, 0x30, 0x30, 0x41, 0xFF};
    ASSERT_TRUE(port.StartWrite(frame, sizeof frame));
    const ntp::SerialWriteResult result = port.LastWrite();
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.bytesWritten, 5u);
    char got[8] = {};
    ASSERT_EQ(::read(pty.master, got, sizeof got), 5);
    EXPECT_EQ(static_cast<unsigned char>(got[4]), 0xFF);
}

TYPED_TEST(SerialTransportTest, SilenceTimesOutAndAVanishedPeerFails) {
    Pty pty;
    TypeParam port;
    ASSERT_TRUE(port.Open(pty.path));
    EXPECT_EQ(port.WaitForData(100), links::SerialTransport::WaitResult::TimedOut);
    close(pty.master);
    pty.master = -1;
    QDeadlineTimer bound(1500);
    const auto r = port.WaitForData(2000);
    EXPECT_NE(r, links::SerialTransport::WaitResult::DataArrived);
    EXPECT_FALSE(bound.hasExpired()) << "a vanished device must not hold the wait";
}

// ---- The terminal device itself (the real port on Unix) ----

// Every setting of a terminal that a program can change.
struct Settings {
    termios tio{};
    bool operator==(const Settings& o) const {
        return tio.c_iflag == o.tio.c_iflag && tio.c_oflag == o.tio.c_oflag &&
               tio.c_cflag == o.tio.c_cflag && tio.c_lflag == o.tio.c_lflag &&
               std::equal(std::begin(tio.c_cc), std::end(tio.c_cc), std::begin(o.tio.c_cc)) &&
               cfgetospeed(&tio) == cfgetospeed(&o.tio) && cfgetispeed(&tio) == cfgetispeed(&o.tio);
    }
};
std::ostream& operator<<(std::ostream& out, const Settings& s) {
    return out << std::oct << "iflag " << s.tio.c_iflag << " oflag " << s.tio.c_oflag << " cflag "
               << s.tio.c_cflag << " lflag " << s.tio.c_lflag << " vmin " << std::dec
               << int(s.tio.c_cc[VMIN]) << " vtime " << int(s.tio.c_cc[VTIME]);
}
Settings SettingsOf(int fd) {
    Settings s;
    EXPECT_EQ(tcgetattr(fd, &s.tio), 0);
    return s;
}

// A device an operator has set up as a terminal with flow control, at a speed that the dialog
// does not list.
void SetUpAsATerminal(int fd, speed_t speed) {
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    tio.c_cflag |= CRTSCTS | CSTOPB | HUPCL;
    tio.c_iflag |= IXON | ICRNL;
    tio.c_lflag |= ICANON | ISIG | IEXTEN | ECHO;
    tio.c_oflag |= OPOST;
    tio.c_cc[VMIN] = 5;
    tio.c_cc[VTIME] = 3;
    cfsetspeed(&tio, speed);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);
}

// Opening, reading the settings and closing change nothing on the device, whatever it holds.
TEST(PosixSerialTransport, OpenReadAndCloseLeaveEverySettingAsItWas) {
    for (const speed_t speed : {B1000000, B2400}) {
        Pty pty;
        SetUpAsATerminal(pty.slave, speed);
        const Settings before = SettingsOf(pty.slave);
        links::PosixSerialTransport port;
        ASSERT_TRUE(port.Open(pty.path));
        ntp::SerialLineSettings shown{};
        ASSERT_TRUE(port.GetState(shown));
        EXPECT_EQ(shown.BaudRate, speed == B2400 ? 2400u : 1000000u);
        EXPECT_EQ(shown.StopBits, 2);
        EXPECT_EQ(SettingsOf(pty.slave), before) << "while open";
        port.Close();
        EXPECT_EQ(SettingsOf(pty.slave), before) << "after the close";
    }
}

// Applied settings put the device in raw mode for the program's own bytes and stay on it after
// the close; hardware flow control stays as the operator set it. A speed without a constant of
// its own (14400) is set and read back as it is.
TEST(PosixSerialTransport, AppliedSettingsStayOnTheDeviceAfterTheClose) {
    for (const std::uint32_t speed : {19200u, 14400u}) {
        SCOPED_TRACE(speed);
        Pty pty;
        SetUpAsATerminal(pty.slave, B9600);
        links::PosixSerialTransport port;
        ASSERT_TRUE(port.Open(pty.path));
        ASSERT_TRUE(port.SetState({speed, 8, 0, 0, 0xFF}));
        port.Close();
        const termios tio = SettingsOf(pty.slave).tio;
        if (speed == 19200u) {
            EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
        }
        EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL | CRTSCTS), CREAD | CLOCAL | CRTSCTS);
        EXPECT_EQ(tio.c_lflag & (ICANON | ISIG | IEXTEN | ECHO), 0u);
        EXPECT_EQ(tio.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(tio.c_cc[VMIN], 1);
        EXPECT_EQ(tio.c_cc[VTIME], 0);

        // Bytes pass unchanged both ways: a carriage return and a byte that would interrupt a
        // terminal.
        ASSERT_TRUE(port.Open(pty.path));
        ntp::SerialLineSettings back{};
        ASSERT_TRUE(port.GetState(back));
        EXPECT_EQ(back.BaudRate, speed);
        pty.Write("\x0D\x03\xFF", 3);
        ASSERT_EQ(port.WaitForData(2000), links::SerialTransport::WaitResult::DataArrived);
        std::uint8_t got[8] = {};
        ASSERT_TRUE(port.SetTimeouts({20, 1, 51, 1, 51}));
        const auto read = port.Read(got, sizeof got, 500);
        ASSERT_EQ(read.count, 3u);
        EXPECT_EQ(got[0], 0x0D);
        EXPECT_EQ(got[1], 0x03);
        EXPECT_EQ(got[2], 0xFF);
    }
}

// Settings the device cannot take are refused as a whole: the device keeps what it had.
TEST(PosixSerialTransport, RefusedSettingsLeaveTheDeviceAsItWas) {
    Pty pty;
    SetUpAsATerminal(pty.slave, B4800);
    const Settings before = SettingsOf(pty.slave);
    links::PosixSerialTransport port;
    ASSERT_TRUE(port.Open(pty.path));
    const struct {
        const char* why;
        ntp::SerialLineSettings settings;
    } rows[] = {
        {"four data bits", {9600, 4, 0, 0, 0xFF}},
        {"seven data bits (a pseudo-terminal takes eight only)", {9600, 7, 0, 0, 0xFF}},
        {"seven data bits with even parity", {9600, 7, 2, 0, 0xFF}},
        {"one and a half stop bits", {9600, 8, 0, 1, 0xFF}},
        {"no such parity", {9600, 8, 7, 0, 0xFF}},
        {"speed 0", {0, 8, 0, 0, 0xFF}},
        {"a negative speed", {4294967291u, 8, 0, 0, 0xFF}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_FALSE(port.SetState(row.settings));
        EXPECT_EQ(SettingsOf(pty.slave), before);
    }
}

// One program at a time; an open that fails says why, in the system's terms, and for a device
// the user may not use names the group that may.
TEST(PosixSerialTransport, OpensExclusivelyAndSaysWhyAnOpenFailed) {
    Pty pty;
    links::PosixSerialTransport port, other;
    ASSERT_TRUE(port.Open(pty.path));
    EXPECT_EQ(port.OpenErrorCode(), 0);
    EXPECT_FALSE(other.Open(pty.path));
    EXPECT_EQ(other.OpenErrorCode(), EBUSY);
    EXPECT_EQ(links::OpenFailureNote(other.OpenErrorCode()),
              QStringLiteral("Устройство занято другой программой"));
    EXPECT_EQ(links::OpenFailureReason(EBUSY),
              "cannot be opened: Device or resource busy; another program holds it");
    port.Close();
    EXPECT_TRUE(other.Open(pty.path)) << "free again after the close";
    other.Close();

    EXPECT_FALSE(port.Open("/dev/nonexistent-serial"));
    EXPECT_EQ(port.OpenErrorCode(), ENOENT);
    EXPECT_EQ(links::OpenFailureReason(ENOENT), "cannot be opened: No such file or directory");
    EXPECT_FALSE(port.Open("/dev/null")) << "not a terminal";
    EXPECT_EQ(port.OpenErrorCode(), ENOTTY);

    if (geteuid() != 0) GTEST_SKIP() << "the permission case needs root, to take it away";
    // The device belongs to root with no access for others; the thread's file-system user
    // becomes nobody's, which also drops root's right to override permissions.
    ASSERT_EQ(chmod(pty.path.toLocal8Bit().constData(), 0600), 0);
    setfsgid(65534);
    setfsuid(65534);
    const bool opened = port.Open(pty.path);
    const int error = port.OpenErrorCode();
    setfsuid(0);
    setfsgid(0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, EACCES);
    EXPECT_TRUE(links::OpenFailureNote(error).contains("группу dialout"))
        << links::OpenFailureNote(error).toStdString();
    EXPECT_NE(links::OpenFailureReason(error).find("Permission denied; the user must be in the "
                                                   "dialout group"),
              std::string::npos)
        << links::OpenFailureReason(error);
}

// The other end goes away while nothing is read: the port closes itself and says so, once.
TEST(PosixSerialTransport, AVanishedDeviceClosesThePortAndSaysSo) {
    Pty pty;
    links::PosixSerialTransport port;
    int told = 0;
    port.onVanished = [&] { ++told; };
    ASSERT_TRUE(port.Open(pty.path));
    testsupport::RunEventLoop(20);
    EXPECT_TRUE(port.IsOpen());
    close(pty.master);
    close(pty.slave);
    pty.master = pty.slave = -1;
    EXPECT_TRUE(WaitUntil([&] { return !port.IsOpen(); }));
    testsupport::RunEventLoop(50);
    EXPECT_EQ(told, 1);
}

#endif  // _WIN32

}  // namespace
