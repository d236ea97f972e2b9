#pragma once
// Ctrl-C and its kin during a run of a command-line program. SIGINT, SIGTERM and SIGHUP (on
// Windows the console's Ctrl-C, Ctrl-Break and close events) are counted rather than left to end
// the program: the first lets the exchanges in flight end and the results be printed, the second
// ends the run at once (still printing what is known). Each also wakes an event loop (a byte in a
// pipe; on Windows a datagram to a loopback socket of its own); on Linux a blocking read or wait
// returns with EINTR.

#include <functional>
#include <memory>

namespace platform::interrupt {

// Installs the handlers (once; later calls do nothing).
void Install();
// Signals counted since Install.
int Count();
// What the first of them was, as the operator knows it: "Ctrl-C", "SIGTERM", "SIGHUP" (on
// Windows "Ctrl-C", "Ctrl-Break", "the console's closing"); "Ctrl-C" before any came.
const char* FirstName();
// The descriptor to watch for reading (one byte a signal), or -1 before Install.
int WakeFd();
// Takes the bytes waiting to be read from WakeFd.
void Drain();

// Calls told in the Qt event loop each time a signal comes (Count already counts it), for as
// long as the returned watch lives.
class Watch {
  public:
    explicit Watch(std::function<void()> told);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

  private:
    struct Notifier;
    std::unique_ptr<Notifier> notifier_;
};

}  // namespace platform::interrupt
