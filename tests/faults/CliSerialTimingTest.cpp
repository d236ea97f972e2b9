// ntpclock-cli on a serial line at speed: the simulated clock answering a few milliseconds late
// (its --delay) on its pseudo-terminal, and a clock peer whose line carries noise. The write-all's
// one wait takes the twelve echoes of a late clock; noise does not end a wait whose reply comes
// in time. And the line's options: settings not given stay as the device holds them, the UDP
// wait options are refused. A device that goes away is said to be gone, and not tried again.
#include <gtest/gtest.h>

#include <QProcess>

#include "DeviceName.h"
#include "Harness.h"
#include "support/PtyClockPeer.h"

namespace faulttest {
namespace {

using clitest::CliResult;
using clitest::RunCli;
using clitest::Sim;
using testsupport::PtyClockPeer;

std::string Shown(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

TEST(CliSerialTimingTest, AWriteAllTakesEveryEchoOfALateClock) {
    for (const char* lateMs : {"1", "3", "8"}) {
        Sim clock({"--pty", "--no-udp", "--delay", lateMs});
        ASSERT_TRUE(clock.Ready()) << clock.Output().toStdString();
        for (const char* speed : {"115200", "921600"}) {
            SCOPED_TRACE(std::string(speed) + " bit/s, " + lateMs + " ms late");
            const QStringList line{"--serial", clock.PtyPath(), "--baud", speed};
            // Without the read-back the write-all's own wait is the verdict; with it, the
            // read-back follows at once.
            for (const QStringList& verify : {QStringList{"--no-verify"}, QStringList{}}) {
                const CliResult r =
                    RunCli(QStringList{"write", "--sync-period", "120"} + line + verify);
                EXPECT_EQ(r.exit, 0) << Shown(r);
            }
        }
    }
}

TEST(CliSerialTimingTest, AReplyUnderNoiseIsTaken) {
    PtyClockPeer peer;
    peer.SetNoise(30, {0x31, 0x32, 0x33, 0x34, 0x0D, 0x0A});
    peer.SetReplyDelayMs(1000);
    const CliResult r =
        RunCli({"read", "--serial", QString::fromStdString(peer.SlavePath()), "--baud", "115200"});
    EXPECT_EQ(r.exit, 0) << Shown(r);
    EXPECT_EQ(peer.FrameCount(), 1u);
}

QString Speed(const QString& path) {
    QProcess stty;
    stty.start(QStringLiteral("stty"), {QStringLiteral("-F"), path, QStringLiteral("speed")});
    EXPECT_TRUE(stty.waitForFinished(5000));
    return QString::fromLocal8Bit(stty.readAllStandardOutput()).trimmed();
}

TEST(CliSerialOptionsTest, TheDevicesOwnSettingsStayUnlessGivenAndUdpOptionsAreRefused) {
    PtyClockPeer peer;
    const QString path = QString::fromStdString(peer.SlavePath());
    const QString before = Speed(path);
    ASSERT_FALSE(before.isEmpty());
    CliResult r = RunCli({"read", "--serial", path});
    EXPECT_EQ(r.exit, 0) << Shown(r);
    EXPECT_EQ(Speed(path), before) << "without --baud the device keeps its speed";
    r = RunCli({"read", "--serial", path, "--baud", "57600"});
    EXPECT_EQ(r.exit, 0) << Shown(r);
    EXPECT_EQ(Speed(path), "57600") << "the line keeps what the tool set";

    for (const QStringList& udpOnly : {QStringList{"--timeout", "300"}, {"--retries", "2"}}) {
        const std::size_t frames = peer.FrameCount();
        r = RunCli(QStringList{"read", "--serial", path} + udpOnly);
        EXPECT_EQ(r.exit, 2) << Shown(r);
        EXPECT_TRUE(r.err.contains("are for UDP")) << Shown(r);
        EXPECT_EQ(peer.FrameCount(), frames);
    }
}

// The device goes away during the write-all (at its second frame): the result says so, and the
// read-back is not tried on the closed device.
TEST(CliSerialOptionsTest, ADeviceGoneDuringTheWriteAllIsSaidAndNotReadBack) {
    PtyClockPeer peer;
    DeviceName name(peer);
    ASSERT_TRUE(name.Linked());
    PtyClockPeer* p = &peer;
    peer.SetCustomAnswer([p, &name](const testsupport::Bytes&) {
        if (p->FrameCount() == 3) {  // the read-all, then the write-all's first two
            name.Remove();
            p->SetBehaviour(PtyClockPeer::Behaviour::ClosePeer);
        }
        return std::optional<testsupport::Bytes>();
    });
    const CliResult r =
        RunCli({"write", "--sync-period", "120", "--serial", QString::fromStdString(name.Path()),
                "--baud", "115200", "--trace"});
    EXPECT_EQ(r.exit, 1) << Shown(r);
    EXPECT_TRUE(r.out.contains("the device is gone")) << Shown(r);
    EXPECT_TRUE(peer.Closed());
    EXPECT_EQ(peer.FrameCount(), 4u) << "the frame that closed the line, and none after it";
    // One read-all in the trace: the one before the write-all. The frame the line refused is
    // traced as not sent, and nothing after it.
    EXPECT_EQ(r.err.count("-> [A0 30 30 41"), 1) << Shown(r);
    EXPECT_EQ(r.err.count("(not sent)"), 1) << Shown(r);
}

}  // namespace
}  // namespace faulttest
