/*
 * Runs the clock simulator as a child process and learns from its printed lines where it can be
 * reached. Output collects as bytes, is cut into whole lines, and lines with the known prefixes
 * yield the UDP port and the terminal path. Nothing drains the pipes in the background: the
 * constructor, LineCount, WaitForLine and Stop do it, and Output returns only what they have taken
 * in.
 */
#include "e2e/SimProcess.h"

#include <signal.h>

#include <QDeadlineTimer>

#include "support/MessageRecorder.h"

namespace e2etest {

namespace {

constexpr int kStartMs = 10000;
constexpr int kStopMs = 5000;
const QString kUdpLine = QStringLiteral("UDP 127.0.0.1:");
const QString kPtyLine = QStringLiteral("PTY ");

}  // namespace

SimProcess::SimProcess(const QStringList& options) {
    process_.setProgram(QStringLiteral(NTPCLOCK_SIM_PATH));
    process_.setArguments(QStringList{"--port", "0", "--pty"} + options);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.start();
    started_ = process_.waitForStarted(kStartMs);
    if (!started_) return;
    const QDeadlineTimer deadline(kStartMs);
    // The two lines may come in separate reads, so readiness is checked after each one; a process
    // that dies early ends the loop before the deadline.
    while (!Ready() && process_.state() == QProcess::Running && !deadline.hasExpired()) {
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        TakeOutput();
    }
}

SimProcess::~SimProcess() {
    Stop();
}

bool SimProcess::Ready() const {
    return port_ != 0 && !ptyPath_.isEmpty() && process_.state() == QProcess::Running;
}

QString SimProcess::Output() const {
    return lines_.join('\n') + '\n' + QString::fromUtf8(pending_ + errors_);
}

void SimProcess::TakeOutput() {
    errors_ += process_.readAllStandardError();
    pending_ += process_.readAllStandardOutput();
    // An unfinished line stays in pending_ until its newline comes, so a path split over two reads
    // is still taken whole.
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
        TakeLine(QString::fromUtf8(pending_.left(end)));
        pending_.remove(0, end + 1);
    }
}

void SimProcess::TakeLine(const QString& line) {
    lines_ << line;
    if (line.startsWith(kUdpLine)) port_ = line.mid(kUdpLine.size()).toUShort();
    if (line.startsWith(kPtyLine)) ptyPath_ = line.mid(kPtyLine.size());
}

qsizetype SimProcess::LineCount() {
    TakeOutput();
    return lines_.size();
}

bool SimProcess::WaitForLine(qsizetype from, const QString& text, int timeoutMs) {
    return testsupport::WaitUntil(
        [&] {
            TakeOutput();
            for (qsizetype i = from; i < lines_.size(); ++i) {
                if (lines_[i].contains(text)) return true;
            }
            return false;
        },
        timeoutMs);
}

bool SimProcess::PowerCycle() {
    // Counted before the signal, so the report of an earlier power cycle cannot satisfy the wait.
    const qsizetype from = LineCount();
    if (process_.state() != QProcess::Running || kill(process_.processId(), SIGUSR1) != 0) {
        return false;
    }
    return WaitForLine(from, QStringLiteral(" power cycle: "));
}

int SimProcess::Stop() {
    if (process_.state() != QProcess::NotRunning) {
        const pid_t pid = static_cast<pid_t>(process_.processId());
        kill(pid, SIGTERM);
        if (!process_.waitForFinished(kStopMs)) {
            kill(pid, SIGKILL);
            process_.waitForFinished(kStopMs);
        }
    }
    TakeOutput();
    // A process that failed to start has NormalExit as its status too, so started_ decides; one
    // ended by a signal gives -1.
    if (!started_ || process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
}

}  // namespace e2etest
