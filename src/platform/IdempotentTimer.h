#pragma once
// A timer whose properties change only when they are given a new value: setting the interval or
// the enabled state to the value it already has does nothing, so arming a running timer
// (interval, then enable) does not restart it. Changing the interval of a running timer restarts
// it with the new interval.

#include <QObject>
#include <QTimer>
#include <functional>

namespace platform {

class IdempotentTimer : public QObject {
  public:
    explicit IdempotentTimer(QObject* parent = nullptr, int interval = 1000);
    void SetInterval(int ms);
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    bool Enabled() const { return enabled_; }
    // The handler runs guarded, each time the timer fires while enabled.
    std::function<void()> OnTimer;

  private:
    void Update();
    QTimer timer_;
    int interval_;
    bool enabled_ = false;
};

}  // namespace platform
