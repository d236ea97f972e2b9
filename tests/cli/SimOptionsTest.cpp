// Options of the simulated clock: its pseudo-terminal link is removed at exit only while it is
// still its own, the write password can come from the environment instead of argv, and many
// addresses need no more open files than the hard limit allows.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "Harness.h"

namespace {

using clitest::RunCli;
using clitest::Sim;

TEST(SimPtyLink, RemovedAtExitOnlyWhileItIsStillItsLink) {
    QTemporaryDir dir;
    const QString link = dir.filePath("clock");
    {
        Sim sim({"--pty", "--no-udp", "--pty-link", link});
        ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), sim.PtyPath());
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink());
    }
    {
        // Replaced by a regular file while the simulator runs: the file stays.
        Sim sim({"--pty", "--no-udp", "--pty-link", link});
        ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
        ASSERT_TRUE(QFile::remove(link));
        QFile file(link);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        EXPECT_EQ(sim.Stop(), 0);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "keep me");
    }
    {
        // Pointed elsewhere: that link stays too.
        Sim sim({"--pty", "--no-udp", "--pty-link", link + "2"});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(QFile::remove(link + "2"));
        ASSERT_TRUE(QFile::link(link, link + "2"));
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_TRUE(QFileInfo(link + "2").isSymLink());
    }
}

TEST(SimPassword, TakenFromTheEnvironment) {
    Sim sim({}, {{"NTPCLOCK_SIM_PASSWORD", "envPW1"}});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    const QStringList write = {"write", "--host", sim.Host(),     "--time-zone",
                               "2",     "--json", "--local-port", "0"};
    const auto right = RunCli(write, {{"NTPCLOCK_PASSWORD", "envPW1"}});
    EXPECT_EQ(right.exit, 0) << right.All().toStdString();
    const auto wrong = RunCli(write, {{"NTPCLOCK_PASSWORD", "other1"}});
    EXPECT_EQ(wrong.Json().first().toObject().value("result").toString(), "wrong_password")
        << wrong.All().toStdString();
    EXPECT_FALSE(sim.Output().contains("envPW1"));

    QProcess help;
    help.start(QStringLiteral(NTPCLOCK_SIM_PATH), {"--help"});
    ASSERT_TRUE(help.waitForFinished(15000));
    const QString text = QString::fromUtf8(help.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains("NTPCLOCK_SIM_PASSWORD")) << text.toStdString();
    EXPECT_TRUE(text.contains("For tests only")) << text.toStdString();
}

TEST(SimAddresses, MoreSocketsThanTheSoftLimitOfOpenFiles) {
    // A soft limit of 128 descriptors and 200 addresses: the simulator raises its own limit.
    QProcess sim;
    sim.setStandardInputFile(QProcess::nullDevice());
    sim.start("/bin/sh", {"-c",
                          "ulimit -Sn 128 && exec \"$0\" --addresses 127.0.6.1-127.0.6.200 "
                          "--port 0",
                          QStringLiteral(NTPCLOCK_SIM_PATH)});
    QByteArray out;
    const QDeadlineTimer deadline(15000);
    while (!out.contains("UDP 127.0.6.200:") && !deadline.hasExpired() &&
           sim.state() != QProcess::NotRunning) {
        sim.waitForReadyRead(50);
        out += sim.readAllStandardOutput();
    }
    const QByteArray err = sim.readAllStandardError();
    sim.kill();
    sim.waitForFinished();
    EXPECT_TRUE(out.contains("UDP 127.0.6.200:")) << err.toStdString();
}

}  // namespace
