#pragma once
// Ctrl-C and its kin during a run. SIGINT, SIGTERM and SIGHUP are counted rather than left to end
// the program: the first lets the exchanges in flight end and the results be printed, the second
// ends the run at once (still printing what is known). Each signal also writes one byte into a
// pipe, so that an event loop can wake on it; a blocking read or wait returns with EINTR.

#include <stdexcept>

namespace fleet::interrupt {

// Installs the handlers (once; later calls do nothing).
void Install();
// Signals counted since Install.
int Count();
// The pipe's end to watch for reading (one byte a signal), or -1 before Install.
int WakeFd();
// Takes the bytes waiting in the pipe.
void Drain();

// The exit status of an interrupted run, as shells report a program ended by Ctrl-C.
inline constexpr int kExitInterrupted = 130;

}  // namespace fleet::interrupt

namespace fleet {

// Thrown where a signal ends the run before anything was sent (at the password prompt).
class Interrupted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace fleet
