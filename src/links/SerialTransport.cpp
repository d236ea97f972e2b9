/*
 * Runs one bounded read for a transport by alternating two callbacks: take collects what has
 * already arrived, and wait sleeps until more comes or time runs out. Two deadlines start
 * together, one for the whole read and one for the caller's cycle, and the result says which way
 * the read ended.
 */
#include "links/SerialTransport.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace links {

SerialTransport::ReadResult ReadWithinCycle(
    const ntp::SerialTimeouts& timeouts, std::uint8_t* buffer, std::size_t max, int cycleMs,
    const std::function<qint64(std::uint8_t* to, std::size_t room)>& take,
    const std::function<ReadWait(int ms, bool anyRead)>& wait) {
    SerialTransport::ReadResult result;
    result.accepted = true;
    // With multiplier 2, max 10 and constant 100 the read gets 120 ms; a total of 0 falls back to
    // kUnboundedWaitMs.
    const qint64 total =
        static_cast<qint64>(timeouts.ReadTotalTimeoutMultiplier) * static_cast<qint64>(max) +
        timeouts.ReadTotalTimeoutConstant;
    const QDeadlineTimer readEnd(total > 0 ? total : kUnboundedWaitMs);
    const QDeadlineTimer cycleEnd(cycleMs);
    const int interval = timeouts.ReadIntervalTimeout > 0
                             ? static_cast<int>(timeouts.ReadIntervalTimeout)
                             : kUnboundedWaitMs;
    std::size_t& n = result.count;
    while (n < max) {
        const qint64 got = take(buffer + n, max - n);
        if (got < 0) {
            result.accepted = n > 0;
            return result;
        }
        n += static_cast<std::size_t>(got);
        // Tested before the cycle's deadline, so a read that is complete when both have run out is
        // not reported as cut short.
        if (n >= max || readEnd.hasExpired()) break;
        if (cycleEnd.hasExpired()) {
            result.cycleEnded = true;
            break;
        }
        // After the first byte, a silence longer than the interval ends the read.
        const qint64 untilEnd = std::min(readEnd.remainingTime(), cycleEnd.remainingTime());
        // With 50 ms of interval and 20 ms of cycle left, ms is 20, so a silence then sets
        // cycleEnded.
        const int ms = static_cast<int>(n > 0 ? std::min<qint64>(interval, untilEnd) : untilEnd);
        const ReadWait waited = wait(ms, n > 0);
        if (waited == ReadWait::Readable) continue;
        if (waited == ReadWait::Failed) {
            if (n == 0) result.accepted = false;
            break;
        }
        // Silence: the read finished, unless it was the cycle's time that ran out first.
        if (ms < interval || n == 0) result.cycleEnded = cycleEnd.hasExpired();
        break;
    }
    return result;
}

}  // namespace links
