#pragma once
// The simulated clock ntpclock-sim as a process of its own: UDP on 127.0.0.1 at a free port and
// a pseudo-terminal, both found from the lines it prints. It is stopped by its process id.

#include <sys/types.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace e2etest {

class SimProcess {
  public:
    // Starts the simulator with "--port 0 --pty" and the given options and waits (a few seconds
    // at most) until it has printed its UDP and PTY lines.
    explicit SimProcess(const QStringList& options = {});
    // Stops it if it still runs.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Both lines seen, the process running.
    bool Ready() const;
    quint16 Port() const { return port_; }
    const QString& PtyPath() const { return ptyPath_; }
    // Everything it has printed so far, stdout and stderr: for failure messages.
    QString Output() const;

    // The number of stdout lines taken in so far.
    qsizetype LineCount();
    // Runs the event loop until a stdout line after the first `from` lines holds text.
    bool WaitForLine(qsizetype from, const QString& text, int timeoutMs = 3000);

    // SIGUSR1 (switching the clock off and on); true once the simulator has reported it.
    bool PowerCycle();

    // SIGTERM to its process id and a wait for its end; SIGKILL when it does not end within a
    // few seconds. Returns the exit code, -1 for a process that did not exit by itself.
    int Stop();

  private:
    void TakeOutput();
    void TakeLine(const QString& line);

    QProcess process_;
    QByteArray pending_;
    QStringList lines_;
    QByteArray errors_;
    quint16 port_ = 0;
    QString ptyPath_;
    bool started_ = false;
};

}  // namespace e2etest
