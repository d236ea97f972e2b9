// The passwords asked on the terminal: ntpclock-cli runs with a pseudo-terminal as its
// controlling terminal, the test answers each prompt, and nothing typed comes back as echo.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "Harness.h"

namespace {

using clitest::Sim;

const QByteArray kOld = "Old#pw1";
const QByteArray kNew = "New#pw2";

struct Dialog {
    int exit = -1;
    QByteArray terminal;  // everything the tool wrote to the terminal
    QString err;
};

// Runs ntpclock-cli on a new terminal and answers each prompt in turn with its line.
Dialog Converse(const QStringList& args,
                const std::vector<std::pair<QByteArray, QByteArray>>& turns) {
    int master = -1, slave = -1;
    Dialog d;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return d;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("NTPCLOCK_PASSWORD");
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setChildProcessModifier([master, slave] {
        ::close(master);
        setsid();
        // Kept open while the tool runs, so that the terminal lasts until the tool ends.
        ioctl(slave, TIOCSCTTY, 0);
    });
    p.start(QStringLiteral(NTPCLOCK_CLI_PATH), args + QStringList{"--local-port", "0"});
    ::close(slave);
    const QDeadlineTimer deadline(15000);
    qsizetype from = 0;
    std::size_t turn = 0;
    while (!deadline.hasExpired()) {
        if (turn < turns.size()) {
            const qsizetype at = d.terminal.indexOf(turns[turn].first, from);
            if (at >= 0) {
                from = at + turns[turn].first.size();
                const QByteArray line = turns[turn].second + "\n";
                if (::write(master, line.constData(), static_cast<std::size_t>(line.size())) < 0)
                    break;
                ++turn;
                continue;
            }
        }
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, 50) > 0) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // the tool has ended and closed the terminal
            d.terminal.append(buffer, n);
        } else if (p.state() == QProcess::NotRunning || p.waitForFinished(0)) {
            break;
        }
    }
    ::close(master);
    if (!p.waitForFinished(15000)) p.kill();
    p.waitForFinished();
    d.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    d.err = QString::fromUtf8(p.readAllStandardError());
    return d;
}

TEST(CliPrompt, PasswordsAreAskedOnTheTerminalWithoutEcho) {
    Sim sim({}, {{"NTPCLOCK_SIM_PASSWORD", QString(kOld)}});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    const QStringList passwd = {"passwd", "--host", sim.Host()};

    // Two different new passwords: refused before anything is sent.
    const Dialog differ = Converse(passwd, {{"write password: ", kOld},
                                            {"new write password: ", kNew},
                                            {"new write password again: ", "other1"}});
    EXPECT_EQ(differ.exit, 2) << differ.err.toStdString() << differ.terminal.toStdString();
    EXPECT_TRUE(differ.err.contains("the two new passwords differ")) << differ.err.toStdString();
    EXPECT_EQ(sim.Requests(), 0);

    const Dialog change = Converse(passwd, {{"write password: ", kOld},
                                            {"new write password: ", kNew},
                                            {"new write password again: ", kNew}});
    EXPECT_EQ(change.exit, 0) << change.err.toStdString() << change.terminal.toStdString();
    EXPECT_TRUE(change.terminal.contains("new write password again: "));
    for (const Dialog* d : {&differ, &change}) {
        EXPECT_FALSE(d->terminal.contains(kOld)) << d->terminal.toStdString();
        EXPECT_FALSE(d->terminal.contains(kNew)) << d->terminal.toStdString();
        EXPECT_FALSE(d->err.contains(kOld) || d->err.contains(kNew));
    }

    // The clock took the new one: a write asked with it on the terminal succeeds.
    const Dialog write =
        Converse({"write", "--host", sim.Host(), "--time-zone", "4"}, {{"write password: ", kNew}});
    EXPECT_EQ(write.exit, 0) << write.err.toStdString() << write.terminal.toStdString();
    EXPECT_FALSE(write.terminal.contains(kNew));
}

TEST(CliPrompt, CtrlDAfterTypingSendsNothing) {
    Sim sim({}, {{"NTPCLOCK_SIM_PASSWORD", QString(kOld)}});
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    // The password typed, then Ctrl-D twice (the first hands the typed text over without a line
    // end, the second ends the input): not a password given.
    const Dialog ended = Converse({"write", "--host", sim.Host(), "--time-zone", "4"},
                                  {{"write password: ", kOld + "\x04\x04"}});
    EXPECT_EQ(ended.exit, 2) << ended.err.toStdString() << ended.terminal.toStdString();
    EXPECT_TRUE(
        ended.err.contains("the input ended before the write password did (Ctrl-D): "
                           "nothing sent"))
        << ended.err.toStdString();
    EXPECT_FALSE(ended.terminal.contains(kOld) || ended.err.contains(kOld));
    sim.Drain(300);
    EXPECT_EQ(sim.Requests(), 0);
}

}  // namespace
