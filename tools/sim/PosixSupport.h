#pragma once
// The simulator's ties to the operating system: a pseudo-terminal pair that stands in for the
// clock's serial line, signals turned into readable bytes, and the command lines on stdin.

#include <initializer_list>
#include <memory>
#include <string>

#include "ClockModel.h"

namespace ntpsim {

// A pseudo-terminal pair in raw mode. The simulator reads and writes the master; a program under
// test opens the slave as its serial device. The slave stays open here as well, so that the
// master does not report a hang-up while nobody has the device open.
class PtyPair {
  public:
    // Opens the pair, or gives nothing and the reason in error.
    static std::unique_ptr<PtyPair> Open(std::string& error);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Makes a symbolic link at path to the slave, replacing a symbolic link already there (never
    // another kind of file). The link is removed again when the pair is closed.
    bool MakeLink(const std::string& path, std::string& error);

    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    // Everything the master has to read now (it never blocks).
    Bytes ReadAvailable();
    // Writes all bytes; false when the line does not take them.
    bool Write(ByteView bytes);

  private:
    PtyPair() = default;

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string linkPath_;
};

// Signals delivered as bytes on a pipe, so that the event loop handles them; the handler itself
// only writes the signal's number.
class SignalPipe {
  public:
    static bool Install(std::initializer_list<int> numbers, std::string& error);
    static int ReadFd();
    // The next signal that arrived, or -1 when none is waiting.
    static int Next();
};

// Whether stdin may be read for operator commands: a pipe, or the terminal while this process
// is in its foreground (reading it from the background would stop the process).
bool StdinTakesCommands();

// Splits what stdin delivers into lines.
class LineReader {
  public:
    // Reads what fd 0 has; false at its end or on an error.
    bool ReadStdin(std::vector<std::string>& lines);

  private:
    std::string pending_;
};

}  // namespace ntpsim
