/*
 * A repeating timer that restarts only when its interval or enabled state really changes; both
 * setters end in Update(), and each timeout runs OnTimer guarded.
 */
#include "platform/VclTimer.h"

#include "platform/Guarded.h"

namespace platform {

VclTimer::VclTimer(QObject* parent, int interval) : QObject(parent), interval_(interval) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (enabled_ && OnTimer) Guarded(OnTimer);
    });
}

void VclTimer::SetInterval(int ms) {
    if (ms == interval_) return;
    interval_ = ms;
    Update();
}

void VclTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void VclTimer::Update() {
    // Stopping first makes a changed interval count from now, and leaves the timer idle when
    // disabled or not positive.
    timer_.stop();
    if (enabled_ && interval_ > 0) timer_.start(interval_);
}

}  // namespace platform
