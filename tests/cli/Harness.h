#pragma once
// ntpclock-cli and ntpclock-sim as processes for the tests: the tool run to its end with its
// output, the simulated clock started on loopback (a free port) and read line by line.

#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace clitest {

using Env = QMap<QString, QString>;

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

class Sim {
  public:
    // Starts ntpclock-sim with "--port 0" and options (a --port among them wins) and waits until
    // it has printed its UDP line (unless --no-udp) and its PTY line (with --pty).
    explicit Sim(const QStringList& options = {}, const Env& env = {});
    ~Sim();
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    bool Ready() const { return ready_; }
    quint16 Port() const { return port_; }
    // "127.0.0.1:<port>" (the first address's).
    QString Host() const { return host_ + ':' + QString::number(port_); }
    const QString& Pty() const { return pty_; }
    // Requests it has logged so far.
    int Requests();
    // Waits until it has logged at least n requests; false at the deadline.
    bool WaitForRequests(int n);
    // Waits for a line holding text.
    bool WaitForLine(const QString& text);
    QString Output();
    // Reads what it has printed, waiting up to ms for more: a simulator with many clocks would
    // otherwise stop at a full pipe while the test waits for something else.
    void Drain(int ms);
    // SIGTERM and the wait for its end; the exit code, or -1.
    int Stop();

  private:
    void Take();

    QProcess process_;
    QByteArray pending_;
    QStringList lines_;
    QString host_ = "127.0.0.1";
    quint16 port_ = 0;
    QString pty_;
    bool ready_ = false;
};

}  // namespace clitest
