/*
 * Wraps a QTimer so that only a real change of interval or enabled state reaches Update(), which
 * stops the timer and starts it afresh. The timeout handler runs OnTimer guarded.
 */
#include "platform/IdempotentTimer.h"

#include "platform/Guarded.h"

namespace platform {

IdempotentTimer::IdempotentTimer(QObject* parent, int interval)
    : QObject(parent), interval_(interval) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (enabled_ && OnTimer) Guarded(OnTimer);
    });
}

void IdempotentTimer::SetInterval(int ms) {
    if (ms == interval_) return;
    interval_ = ms;
    Update();
}

void IdempotentTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void IdempotentTimer::Update() {
    timer_.stop();
    // With a zero or negative interval the timer stays stopped, although Enabled() still returns
    // true.
    if (enabled_ && interval_ > 0) timer_.start(interval_);
}

}  // namespace platform
