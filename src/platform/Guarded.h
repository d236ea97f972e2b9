#pragma once
// Handlers run guarded: an error that escapes one is reported where the program reports errors
// (the window program shows it in its exception display; a program without widgets writes it to
// standard error) and does not travel on into the event loop.

namespace platform {

// Reports the error in flight; call from a catch block.
void ReportCurrentException() noexcept;

// Where errors are reported; nullptr: standard error. The window program installs its exception
// display here.
using ExceptionReporter = void (*)();
void SetExceptionReporter(ExceptionReporter reporter);

template <class F>
void Guarded(F&& handler) noexcept {
    try {
        static_cast<F&&>(handler)();
    } catch (...) {
        ReportCurrentException();
    }
}

}  // namespace platform
