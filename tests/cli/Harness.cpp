#include "Harness.h"

#include <signal.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcessEnvironment>

namespace clitest {

namespace {

constexpr int kPatienceMs = 15000;

QProcessEnvironment Environment(const Env& env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("NTPCLOCK_PASSWORD");
    e.remove("NTPCLOCK_SIM_PASSWORD");
    for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
    return e;
}

}  // namespace

QJsonArray CliResult::Json() const {
    return QJsonDocument::fromJson(out.toUtf8()).array();
}

CliResult RunCli(const QStringList& args, const Env& env) {
    return RunCliWithInput(args, {}, env);
}

CliResult RunCliWithInput(const QStringList& args, const QByteArray& input, const Env& env) {
    QProcess p;
    p.setProcessEnvironment(Environment(env));
    if (input.isEmpty()) p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(NTPCLOCK_CLI_PATH), args);
    if (!input.isEmpty() && p.waitForStarted(kPatienceMs)) {
        p.write(input);
        p.closeWriteChannel();
    }
    CliResult r;
    if (!p.waitForStarted(kPatienceMs) || !p.waitForFinished(kPatienceMs * 4)) {
        p.kill();
        p.waitForFinished();
        r.err = "ntpclock-cli did not finish";
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

Sim::Sim(const QStringList& options, const Env& env) {
    process_.setProcessEnvironment(Environment(env));
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(NTPCLOCK_SIM_PATH), QStringList{"--port", "0"} + options);
    if (!process_.waitForStarted(kPatienceMs)) return;
    const bool udp = !options.contains("--no-udp");
    const bool pty = options.contains("--pty");
    const QDeadlineTimer deadline(kPatienceMs);
    while (((udp && port_ == 0) || (pty && pty_.isEmpty())) && !deadline.hasExpired() &&
           process_.state() == QProcess::Running) {
        process_.waitForReadyRead(50);
        Take();
    }
    ready_ = (!udp || port_ != 0) && (!pty || !pty_.isEmpty());
}

Sim::~Sim() {
    Stop();
}

void Sim::Take() {
    pending_ += process_.readAll();
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        lines_ << line;
        if (line.startsWith("UDP ") && port_ == 0) {
            const qsizetype colon = line.lastIndexOf(':');
            host_ = line.mid(4, colon - 4);
            port_ = line.mid(colon + 1).toUShort();
        }
        if (line.startsWith("PTY ")) pty_ = line.mid(4);
    }
}

int Sim::Requests() {
    process_.waitForReadyRead(0);
    Take();
    int n = 0;
    for (const QString& line : lines_) n += line.contains(" <- ");
    return n;
}

bool Sim::WaitForRequests(int n) {
    const QDeadlineTimer deadline(kPatienceMs);
    while (Requests() < n) {
        if (deadline.hasExpired() || process_.state() != QProcess::Running) return false;
        process_.waitForReadyRead(50);
    }
    return true;
}

bool Sim::WaitForLine(const QString& text) {
    const QDeadlineTimer deadline(kPatienceMs);
    for (;;) {
        Take();
        for (const QString& line : lines_) {
            if (line.contains(text)) return true;
        }
        if (deadline.hasExpired() || process_.state() != QProcess::Running) return false;
        process_.waitForReadyRead(50);
    }
}

void Sim::Drain(int ms) {
    process_.waitForReadyRead(ms);
    Take();
}

QString Sim::Output() {
    Take();
    return lines_.join('\n') + '\n' + QString::fromUtf8(pending_);
}

int Sim::Stop() {
    if (process_.state() != QProcess::NotRunning) {
        const auto pid = static_cast<pid_t>(process_.processId());
        kill(pid, SIGTERM);
        if (!process_.waitForFinished(kPatienceMs)) {
            kill(pid, SIGKILL);
            process_.waitForFinished(kPatienceMs);
        }
        Take();
    }
    if (process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
}

}  // namespace clitest
