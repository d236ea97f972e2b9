/*
 * Runs the command-line tool to its end and gathers its two output streams and exit code, writes
 * small input files, and waits for the simulator's request log to go quiet. RunCli passes empty
 * input to RunCliWithInput, and that emptiness selects the null device as stdin. A start or finish
 * that times out kills the process and returns exit -1 with a message in err.
 */
#include "Harness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

namespace clitest {

namespace {

constexpr int kPatienceMs = 15000;

}  // namespace

QJsonArray CliResult::Json() const {
    return QJsonDocument::fromJson(out.toUtf8()).array();
}

CliResult RunCli(const QStringList& args, const Env& env) {
    return RunCliWithInput(args, {}, env);
}

CliResult RunCliWithInput(const QStringList& args, const QByteArray& input, const Env& env) {
    QProcess p;
    p.setProcessEnvironment(testsupport::TestEnvironment(env));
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
    // A crash gives -1 as a time-out does, and only the time-out puts the fixed message in err.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString TestFile(const QString& dir, const QString& name, const QByteArray& text) {
    QFile f(dir + '/' + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
}

int Settled(Sim& sim) {
    // The count has settled once 300 ms of draining add no request; a new one starts another
    // round.
    for (;;) {
        const int n = sim.Requests();
        sim.Drain(300);
        if (sim.Requests() == n) return n;
    }
}

QString OwnerOnlyFile(const QString& dir, const QString& name, const QByteArray& text) {
    QFile f(dir + '/' + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.fileName();
}

}  // namespace clitest
