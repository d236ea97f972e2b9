#pragma once
// The simulated clock ntpclock-sim as a process of its own, for the tests of the window and of
// ntpclock-cli: started on loopback at a free port (and on a pseudo-terminal with --pty), its
// output read line by line, stopped by its process id. Waits run the event loop, so that a window
// under test goes on working meanwhile.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

// Environment variables set for the process, besides the test's own (without the password
// variables NTPCLOCK_PASSWORD and NTPCLOCK_SIM_PASSWORD).
using Env = QMap<QString, QString>;
// The test's environment without the password variables, plus env.
QProcessEnvironment TestEnvironment(const Env& env);

class SimProcess {
  public:
    // Starts ntpclock-sim with "--port 0" and the options (a --port among them wins) and waits
    // until it has printed its UDP line (unless --no-udp) and its PTY line (with --pty).
    explicit SimProcess(const QStringList& options = {}, const Env& env = {});
    // Stops it if it still runs.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The lines awaited at start seen, the process running.
    bool Ready() const;
    quint16 Port() const { return port_; }
    // "127.0.0.1:<port>" (the first address's).
    QString Host() const { return host_ + ':' + QString::number(port_); }
    const QString& PtyPath() const { return ptyPath_; }
    // Everything it has printed so far: for failure messages.
    QString Output();

    // The number of lines taken in so far.
    qsizetype LineCount();
    // Waits until a line after the first `from` lines holds text; false at the deadline.
    bool WaitForLine(qsizetype from, const QString& text, int timeoutMs = 3000);
    bool WaitForLine(const QString& text) { return WaitForLine(0, text, kPatienceMs); }
    // Requests it has logged so far, and a wait until it has logged at least n.
    int Requests();
    bool WaitForRequests(int n);
    // Reads what it has printed, waiting up to ms for more: a simulator with many clocks would
    // otherwise stop at a full pipe while the test waits for something else.
    void Drain(int ms);

    // SIGUSR1 (switching the clock off and on); true once the simulator has reported it.
    bool PowerCycle();

    // SIGTERM to its process id and a wait for its end; SIGKILL when it does not end in time.
    // Returns the exit code, -1 for a process that did not exit by itself.
    int Stop();

    static constexpr int kPatienceMs = 15000;

  private:
    void Take();
    // Runs the event loop and reads output until done() or the deadline.
    template <typename Done>
    bool WaitFor(Done done, int timeoutMs);

    QProcess process_;
    QByteArray pending_;
    QStringList lines_;
    QString host_ = QStringLiteral("127.0.0.1");
    quint16 port_ = 0;
    QString ptyPath_;
    bool ready_ = false;
};

}  // namespace testsupport
