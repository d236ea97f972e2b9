// The real transports on this machine only: UDP over loopback, serial over a pseudo-terminal
// (Linux only; on Windows the serial link is tested in the core and the exchange driver).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "links/SerialTransport.h"
#include "links/UdpTransport.h"
#include "support/MessageRecorder.h"

namespace {

using testsupport::WaitUntil;

TEST(QtUdpTransport, BindsExclusivelyAndEachSocketGetsItsOwnReplies) {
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

    links::QtUdpTransport first, second;
    first.Rebind(0);
    const std::uint16_t taken = first.LocalPort();
    ASSERT_NE(taken, 0);
    second.Rebind(taken);  // taken: the second socket gets another port
    EXPECT_NE(second.LocalPort(), taken);

    std::vector<links::Datagram> gotFirst, gotSecond;
    first.onDatagram = [&](const links::Datagram& d) { gotFirst.push_back(d); };
    second.onDatagram = [&](const links::Datagram& d) { gotSecond.push_back(d); };
    const QByteArray big(1500, 'x');  // the receive buffer takes more than 1024 bytes
    ASSERT_TRUE(first.Send(0x7F000001, peer.localPort(), "one"));
    ASSERT_TRUE(second.Send(0x7F000001, peer.localPort(), big));
    ASSERT_TRUE(WaitUntil([&] { return gotFirst.size() == 1 && gotSecond.size() == 1; }));
    EXPECT_EQ(gotFirst[0].data, "one");
    EXPECT_EQ(gotSecond[0].data, big);
    EXPECT_EQ(gotFirst[0].senderIpv4, 0x7F000001u);  // plain IPv4, not a mapped address
    EXPECT_EQ(gotFirst[0].senderPort, peer.localPort());
}

TEST(QtUdpTransport, RebindLosesTheOldSocketsDatagrams) {
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    links::QtUdpTransport t;
    t.Rebind(0);
    const std::uint16_t oldPort = t.LocalPort();
    int got = 0;
    t.onDatagram = [&](const links::Datagram&) { ++got; };
    t.Rebind(0);
    peer.writeDatagram("late", QHostAddress::LocalHost, oldPort);
    testsupport::RunEventLoop(100);
    EXPECT_EQ(got, 0);
}

// A datagram to a port where nobody listens (the system answers it with ICMP, which Windows
// reports as a reset on the next receive unless told not to) does not stop the replies.
TEST(QtUdpTransport, ADatagramToAClosedPortDoesNotStopTheReplies) {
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
    links::QtUdpTransport t;
    t.Rebind(0);
    std::vector<QByteArray> got;
    t.onDatagram = [&](const links::Datagram& d) { got.push_back(d.data); };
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

TEST(QtSerialTransport, ReadEndsAfterASilenceLongerThanTheIntervalTimeout) {
    Pty pty;
    links::QtSerialTransport port;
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
TEST(QtSerialTransport, AReadEndsWithItsCycleOnATricklingLine) {
    Pty pty;
    links::QtSerialTransport port;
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
TEST(QtSerialTransport, OpeningLeavesTheDevicesSettingsAsTheyAre) {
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

        links::QtSerialTransport port;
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
TEST(QtSerialTransport, AWrittenFrameReachesTheDeviceAtOnce) {
    Pty pty;
    links::QtSerialTransport port;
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
TEST(QtSerialTransport, AnIdlePortHoldsABoundedInputQueueUnderAStream) {
    Pty pty;
    links::QtSerialTransport port;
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
    testsupport::RunEventLoop(5000);  // the event loop runs: the port reads what it may
    const long after = ResidentKiB();
    stop = true;
    device.join();
    EXPECT_GT(offered.load(), 50L * 1024 * 1024) << "the device kept sending";
    EXPECT_LT(after - before, 8 * 1024) << "KiB grown while the device sent";
}

TEST(QtSerialTransport, WritesGoOutAndTheResultIsKnownWithoutWaiting) {
    Pty pty;
    links::QtSerialTransport port;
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

TEST(QtSerialTransport, SilenceTimesOutAndAVanishedPeerFails) {
    Pty pty;
    links::QtSerialTransport port;
    ASSERT_TRUE(port.Open(pty.path));
    EXPECT_EQ(port.WaitForData(100), links::SerialTransport::WaitResult::TimedOut);
    close(pty.master);
    pty.master = -1;
    QDeadlineTimer bound(1500);
    const auto r = port.WaitForData(2000);
    EXPECT_NE(r, links::SerialTransport::WaitResult::DataArrived);
    EXPECT_FALSE(bound.hasExpired()) << "a vanished device must not hold the wait";
}

#endif  // _WIN32

}  // namespace
