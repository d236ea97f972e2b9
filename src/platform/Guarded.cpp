/*
 * Keeps the one process-wide reporter and passes the error in flight to it, or prints the error to
 * standard error when none is set.
 */
#include "platform/Guarded.h"

#include <cstdio>
#include <exception>

namespace platform {

namespace {
ExceptionReporter g_reporter = nullptr;
}  // namespace

void SetExceptionReporter(ExceptionReporter reporter) {
    g_reporter = reporter;
}

void ReportCurrentException() noexcept {
    try {
        if (g_reporter) {
            g_reporter();
            return;
        }
        // Rethrown to reach the handlers below, which also catch whatever the reporter throws, so
        // nothing leaves this noexcept function.
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unknown error\n");
    }
}

}  // namespace platform
