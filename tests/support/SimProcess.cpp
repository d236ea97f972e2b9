/*
 * Runs the simulator as a child process and turns its printed output into state that a test can
 * query. Output comes in through Take(), which cuts it into lines and picks out the address, the
 * port and the pseudo-terminal path; WaitFor() repeats Take() and a condition until the condition
 * holds, time runs out or the process ends. The constructor uses it to hold the test back until
 * the start lines have come, and the destructor ends the process through Stop().
 */
#include "support/SimProcess.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

namespace testsupport {

QProcessEnvironment TestEnvironment(const Env& env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("NTPCLOCK_PASSWORD");
    e.remove("NTPCLOCK_SIM_PASSWORD");
    // Inserted after the removals, so a test can still hand over a password variable by naming it
    // in env.
    for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
    return e;
}

SimProcess::SimProcess(const QStringList& options, const Env& env) {
    process_.setProcessEnvironment(TestEnvironment(env));
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(NTPCLOCK_SIM_PATH), QStringList{"--port", "0"} + options);
    if (!process_.waitForStarted(kPatienceMs)) return;
    const bool udp = !options.contains("--no-udp");
    const bool pty = options.contains("--pty");
    const auto seen = [&] { return (!udp || port_ != 0) && (!pty || !ptyPath_.isEmpty()); };
    ready_ = WaitFor(seen, kPatienceMs);
}

SimProcess::~SimProcess() {
    Stop();
}

template <typename Done>
bool SimProcess::WaitFor(Done done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        Take();
        if (done()) return true;
        // Tested after Take() and done(), so the last output of a process that has just ended
        // still counts, and a timeout of 0 still gets one look.
        if (deadline.hasExpired() || process_.state() != QProcess::Running) return false;
        process_.waitForReadyRead(5);
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
}

bool SimProcess::Ready() const {
    return ready_ && process_.state() == QProcess::Running;
}

void SimProcess::Take() {
    pending_ += process_.readAll();
    // An unfinished line stays in pending_ as bytes, so a UTF-8 character split between two reads
    // is decoded whole.
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        lines_ << line;
        if (line.startsWith("UDP ") && port_ == 0) {
            const qsizetype colon = line.lastIndexOf(':');
            host_ = line.mid(4, colon - 4);
            port_ = line.mid(colon + 1).toUShort();
        }
        if (line.startsWith("PTY ")) ptyPath_ = line.mid(4);
    }
}

QString SimProcess::Output() {
    Take();
    return lines_.join('\n') + '\n' + QString::fromUtf8(pending_);
}

qsizetype SimProcess::LineCount() {
    Take();
    return lines_.size();
}

bool SimProcess::WaitForLine(qsizetype from, const QString& text, int timeoutMs) {
    return WaitFor(
        [&] {
            for (qsizetype i = from; i < lines_.size(); ++i) {
                if (lines_[i].contains(text)) return true;
            }
            return false;
        },
        timeoutMs);
}

int SimProcess::Requests() {
    process_.waitForReadyRead(0);
    Take();
    int n = 0;
    for (const QString& line : lines_) n += line.contains(" <- ");
    return n;
}

bool SimProcess::WaitForRequests(int n) {
    return WaitFor([&] { return Requests() >= n; }, kPatienceMs);
}

void SimProcess::Drain(int ms) {
    process_.waitForReadyRead(ms);
    Take();
}

bool SimProcess::PowerCycle() {
    // Counted before the signal, so that the report of an earlier power cycle is not taken for
    // this one.
    const qsizetype from = LineCount();
    if (process_.state() != QProcess::Running || kill(process_.processId(), SIGUSR1) != 0) {
        return false;
    }
    return WaitForLine(from, QStringLiteral(" power cycle: "));
}

int SimProcess::Stop() {
    // Without a running process the id is 0, and kill() with 0 would signal the test's own process
    // group.
    if (process_.state() != QProcess::NotRunning) {
        const auto pid = static_cast<pid_t>(process_.processId());
        kill(pid, SIGTERM);
        if (!process_.waitForFinished(kPatienceMs)) {
            kill(pid, SIGKILL);
            process_.waitForFinished(kPatienceMs);
        }
        Take();
    }
    // Asked first, because a process that never started has no exit code of its own to report.
    if (process_.error() == QProcess::FailedToStart) return -1;
    if (process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
}

}  // namespace testsupport
