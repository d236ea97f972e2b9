#pragma once
// ntpclock-cli and ntpclock-sim as processes for the tests: the tool run to its end with its
// output, the simulated clock started on loopback (a free port) and read line by line.

#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/SimProcess.h"

namespace clitest {

using testsupport::Env;

struct CliResult {
    int exit = -1;
    QString out;
    QString err;
    // stdout as a JSON array (empty when it is none).
    QJsonArray Json() const;
    QString All() const { return out + err; }
};

// Runs ntpclock-cli with stdin from /dev/null. The environment is the test's own without
// NTPCLOCK_PASSWORD, plus env.
CliResult RunCli(const QStringList& args, const Env& env = {});
// The same with input as its standard input.
CliResult RunCliWithInput(const QStringList& args, const QByteArray& input, const Env& env = {});

// A file of the test's in dir, readable and writable by its owner only (as a password file must
// be); its path.
QString OwnerOnlyFile(const QString& dir, const QString& name, const QByteArray& text);

// A file of the test's in dir holding text; its path.
QString TestFile(const QString& dir, const QString& name, const QByteArray& text);

// The simulated clock: "--port 0" and the options.
using Sim = testsupport::SimProcess;

// The requests the simulator has logged, once its log has caught up (it writes its lines a
// moment after the replies).
int Settled(Sim& sim);

}  // namespace clitest
