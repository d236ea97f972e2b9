// Ctrl-C and its kin, typed on a pseudo-terminal that is ntpclock-cli's controlling terminal, so
// that the terminal's line discipline sends the real signal to the real process: at the password
// prompt the terminal is given back with its echo on and nothing is sent; during a run the
// exchanges in flight end, every target's state is printed, and the exit status is 130; a second
// Ctrl-C ends the run at once and still prints what is known.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <map>

#include "Harness.h"

namespace {

using clitest::Sim;

constexpr char kCtrlC = '\x03';

// ntpclock-cli with a new pseudo-terminal as its controlling terminal. The test keeps the
// terminal's other side open, so that its settings can be read after the tool has ended.
class OnTerminal {
  public:
    OnTerminal(const QStringList& args, const QMap<QString, QString>& env) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        name_ = QString::fromLocal8Bit(ttyname(slave_));
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("NTPCLOCK_PASSWORD");
        for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
        process_.setProcessEnvironment(e);
        process_.setStandardInputFile(QProcess::nullDevice());
        const int master = master_, slave = slave_;
        process_.setChildProcessModifier([master, slave] {
            ::close(master);
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            ::close(slave);
        });
        process_.start(QStringLiteral(NTPCLOCK_CLI_PATH), args + QStringList{"--local-port", "0"});
        process_.waitForStarted(15000);
    }
    ~OnTerminal() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }

    // Waits until the tool has written text to the terminal.
    bool WaitForTerminal(const QByteArray& text) {
        const QDeadlineTimer deadline(15000);
        while (!terminal_.contains(text) && !deadline.hasExpired()) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[256];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) terminal_.append(buffer, n);
            }
        }
        return terminal_.contains(text);
    }
    // Waits until the tool has written text to stderr.
    bool WaitForError(const QString& text) {
        const QDeadlineTimer deadline(15000);
        while (!err_.contains(text) && !deadline.hasExpired() &&
               process_.state() == QProcess::Running) {
            process_.waitForReadyRead(50);
            err_ += QString::fromUtf8(process_.readAllStandardError());
        }
        return err_.contains(text);
    }
    // Types on the terminal, as a user at its keyboard does.
    void Type(char key) { ASSERT_EQ(::write(master_, &key, 1), 1); }
    // Waits for the end: the exit status, or -1.
    int Wait() {
        if (!process_.waitForFinished(15000)) return -1;
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        err_ += QString::fromUtf8(process_.readAllStandardError());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // The terminal's settings as `stty -F` reports them.
    QString Stty() const {
        QProcess stty;
        stty.start("stty", {"-F", name_, "-a"});
        stty.waitForFinished(15000);
        return QString::fromUtf8(stty.readAllStandardOutput());
    }
    // The limits the running tool has, as /proc shows them.
    QString Limits() const {
        QFile f(QStringLiteral("/proc/%1/limits").arg(process_.processId()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    const QString& Out() const { return out_; }
    const QString& Err() const { return err_; }

  private:
    QProcess process_;
    int master_ = -1, slave_ = -1;
    QString name_;
    QByteArray terminal_;
    QString out_, err_;
};

bool EchoOn(const QString& stty) {
    return QString(" " + stty.simplified() + " ").contains(" echo ");
}

std::map<QString, int> Count(const QJsonArray& results) {
    std::map<QString, int> n;
    for (const QJsonValue& v : results) ++n[v.toObject().value("result").toString()];
    return n;
}

// Every way out of the prompt gives the terminal back with its echo on, and sends nothing.
TEST(CliInterrupt, EveryWayOutOfThePromptRestoresTheEcho) {
    Sim sim;
    ASSERT_TRUE(sim.Ready()) << sim.Output().toStdString();
    const struct {
        const char* name;
        char key;
        int exit;
        const char* message;
    } cases[] = {
        {"Ctrl-C", kCtrlC, 130, "interrupted at the password prompt: nothing sent"},
        {"Ctrl-\\", '\x1c', 130, "interrupted at the password prompt: nothing sent"},
        {"Ctrl-D", '\x04', 2, "the write password is empty: nothing sent"},
        {"Enter", '\n', 2, "the write password is empty: nothing sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnTerminal tool({"write", "--host", sim.Host(), "--time-zone", "3"}, {});
        ASSERT_TRUE(tool.WaitForTerminal("write password: "));
        EXPECT_FALSE(EchoOn(tool.Stty())) << tool.Stty().toStdString();  // asking now
        tool.Type(c.key);
        EXPECT_EQ(tool.Wait(), c.exit) << tool.Err().toStdString();
        EXPECT_TRUE(tool.Err().contains(c.message)) << tool.Err().toStdString();
        EXPECT_TRUE(EchoOn(tool.Stty())) << tool.Stty().toStdString();
    }
    EXPECT_EQ(sim.Requests(), 0);
}

// A dry run of a very large scan (sixteen million frames to print) stops at Ctrl-C.
TEST(CliInterrupt, ALongDryRunStops) {
    OnTerminal tool({"scan", "--range", "10.0.0.0/8", "--allow-large-range", "--dry-run"}, {});
    ASSERT_TRUE(tool.WaitForTerminal(""));
    usleep(200000);  // printing by now, or blocked on its full output pipe
    tool.Type(kCtrlC);
    EXPECT_EQ(tool.Wait(), 130) << tool.Err().toStdString();
    EXPECT_TRUE(tool.Err().contains("interrupted: the dry run stopped; nothing sent"))
        << tool.Err().toStdString();
}

class CliInterruptRun : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(clock_.Ready()) << clock_.Output().toStdString();
        ASSERT_TRUE(silent_.Ready()) << silent_.Output().toStdString();
        // The answering clock first, then twenty that never answer.
        QByteArray hosts = clock_.Host().toUtf8() + "\n";
        for (int i = 1; i <= 20; ++i) {
            hosts += "127.0.2." + QByteArray::number(i) + ":" + QByteArray::number(silent_.Port()) +
                     "\n";
        }
        QFile f(dir_.filePath("hosts.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hosts);
        hosts_ = f.fileName();
    }
    QStringList Write(const QString& timeoutMs) const {
        return {"write",      "--hosts", hosts_,      "--time-zone", "3",
                "--parallel", "6",       "--timeout", timeoutMs,     "--json"};
    }

    QTemporaryDir dir_;
    Sim clock_{{}, {{"NTPCLOCK_SIM_PASSWORD", "Run#pw1"}}};
    Sim silent_{{"--silent", "--addresses", "127.0.2.1-127.0.2.20"}};
    QString hosts_;
    const QMap<QString, QString> env_{{"NTPCLOCK_PASSWORD", "Run#pw1"}};
};

// The first Ctrl-C: nothing new goes out, the six in flight end by their time-out, and every
// target's state is in the JSON: the answered one read and not written (a write reads every
// clock before it writes any), six no answer, fourteen not started.
TEST_F(CliInterruptRun, TheFirstCtrlCLetsTheExchangesInFlightEnd) {
    OnTerminal tool(Write("1500"), env_);
    ASSERT_TRUE(silent_.WaitForRequests(6)) << silent_.Output().toStdString();
    // While it holds the password, the tool makes no core file.
    EXPECT_TRUE(tool.Limits().simplified().contains("Max core file size 0 0 bytes"))
        << tool.Limits().toStdString();
    tool.Type(kCtrlC);
    EXPECT_TRUE(tool.WaitForError("interrupted: nothing more is sent")) << tool.Err().toStdString();
    ASSERT_EQ(tool.Wait(), 130) << tool.Err().toStdString();
    const QJsonArray results = QJsonDocument::fromJson(tool.Out().toUtf8()).array();
    ASSERT_EQ(results.size(), 21) << tool.Out().toStdString();
    EXPECT_EQ(results[0].toObject().value("result").toString(), "not_started");
    EXPECT_EQ(results[0].toObject().value("detail").toString(),
              "interrupted after the read; nothing written");
    const std::map<QString, int> expected = {{"no_answer", 6}, {"not_started", 15}};
    EXPECT_EQ(Count(results), expected) << tool.Out().toStdString();
    EXPECT_TRUE(tool.Err().contains("interrupted: 15 not started, 0 partly done, 0 unknown"))
        << tool.Err().toStdString();
    silent_.Drain(200);
    EXPECT_EQ(silent_.Requests(), 6) << silent_.Output().toStdString();
}

// The second Ctrl-C ends the run at once (the time-out is a minute, longer than the test waits):
// the six in flight are unknown, sent but not answered.
TEST_F(CliInterruptRun, TheSecondCtrlCEndsAtOnceAndStillPrints) {
    OnTerminal tool(Write("60000"), env_);
    ASSERT_TRUE(silent_.WaitForRequests(6)) << silent_.Output().toStdString();
    tool.Type(kCtrlC);
    ASSERT_TRUE(tool.WaitForError("Ctrl-C again ends at once")) << tool.Err().toStdString();
    tool.Type(kCtrlC);
    ASSERT_EQ(tool.Wait(), 130) << tool.Err().toStdString();
    const QJsonArray results = QJsonDocument::fromJson(tool.Out().toUtf8()).array();
    const std::map<QString, int> expected = {{"unknown", 6}, {"not_started", 15}};
    EXPECT_EQ(Count(results), expected) << tool.Out().toStdString();
}

// A target between its steps when Ctrl-C comes: the read in flight ends, the write-all is not
// sent, and the result says what was done.
TEST(CliInterrupt, ATargetBetweenItsRequestsIsPartlyDone) {
    Sim slow({"--delay", "1000"}, {{"NTPCLOCK_SIM_PASSWORD", "Run#pw1"}});
    ASSERT_TRUE(slow.Ready()) << slow.Output().toStdString();
    OnTerminal tool({"write", "--host", slow.Host(), "--time-zone", "3", "--sync-period", "120",
                     "--timeout", "5000"},
                    {{"NTPCLOCK_PASSWORD", "Run#pw1"}});
    ASSERT_TRUE(slow.WaitForRequests(1)) << slow.Output().toStdString();
    tool.Type(kCtrlC);
    ASSERT_EQ(tool.Wait(), 130) << tool.Err().toStdString();
    EXPECT_TRUE(tool.Out().contains("(interrupted after the read; nothing written)"))
        << tool.Out().toStdString();
    slow.Drain(200);
    EXPECT_EQ(slow.Requests(), 1) << slow.Output().toStdString();
}

}  // namespace
