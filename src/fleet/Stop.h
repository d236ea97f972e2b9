#pragma once
// How a run is stopped from outside (Ctrl-C and its kin; the program counts them, on Linux from
// signals, on Windows from the console's events): the first stop asks that nothing new be
// started, the second that what is in flight end at once.

#include <functional>
#include <stdexcept>

namespace fleet {

class Stop {
  public:
    virtual ~Stop() = default;
    // The stops asked for so far.
    virtual int Count() const = 0;
    // A stop came: nothing new is started.
    bool Asked() const { return Count() > 0; }
    // A second came: what is in flight ends at once.
    bool Now() const { return Count() > 1; }
    // What the first stop was, as the operator knows it ("Ctrl-C", "SIGTERM").
    virtual const char* What() const { return "Ctrl-C"; }
    // Called in the event loop as each stop comes (Count already counts it).
    std::function<void()> onStop;
};

// Thrown where a stop ends the run before anything was sent (at the password prompt).
class Interrupted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The exit status of an interrupted run, as shells report a program ended by Ctrl-C.
inline constexpr int kExitInterrupted = 130;

}  // namespace fleet
