// The timer's property rules: arming a running timer does not restart it, a new interval does.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <stdexcept>

#include "platform/IdempotentTimer.h"
#include "support/MessageRecorder.h"

namespace {

using platform::IdempotentTimer;
using testsupport::MessageRecorder;
using testsupport::WaitUntil;

// A timer whose handler disables it and notes when it fired, as the evaluation timer does.
struct OneShot {
    OneShot() {
        clock.start();
        timer.OnTimer = [this] {
            timer.SetEnabled(false);
            firedAt = clock.elapsed();
            ++fired;
        };
    }
    void Arm(int ms) {
        timer.SetInterval(ms);
        timer.SetEnabled(true);
    }
    // Runs the event loop until ms have passed since the start.
    void RunUntil(qint64 ms) {
        WaitUntil([&] { return clock.elapsed() >= ms; }, static_cast<int>(ms) + 1000);
    }

    IdempotentTimer timer;
    QElapsedTimer clock;
    qint64 firedAt = -1;
    int fired = 0;
};

// What is done to a timer that has run for 300 ms of its 500.
struct SameValueRow {
    const char* name;
    bool setInterval;
    bool setEnabled;
};

void PrintTo(const SameValueRow& row, std::ostream* os) {
    *os << row.name;
}

class IdempotentTimerSameValueTest : public testing::TestWithParam<SameValueRow> {};

TEST_P(IdempotentTimerSameValueTest, ARunningTimerKeepsItsFirstTime) {
    OneShot t;
    t.Arm(500);
    t.RunUntil(300);
    ASSERT_EQ(t.fired, 0);
    const qint64 againAt = t.clock.elapsed();
    if (GetParam().setInterval) t.timer.SetInterval(500);
    if (GetParam().setEnabled) t.timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return t.fired > 0; }, 3000));
    // Restarted, it would fire 500 ms after the second setting; kept, about 200 ms after it.
    EXPECT_LT(t.firedAt - againAt, 420) << "fired at " << t.firedAt << " ms";
    EXPECT_EQ(t.fired, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, IdempotentTimerSameValueTest,
                         testing::Values(SameValueRow{"ArmedAgain", true, true},
                                         SameValueRow{"SameInterval", true, false},
                                         SameValueRow{"EnabledAgain", false, true}),
                         [](const auto& info) { return info.param.name; });

TEST(IdempotentTimerTest, ChangingTheIntervalOfARunningTimerRestartsIt) {
    OneShot t;
    t.Arm(1000);
    t.RunUntil(100);
    const qint64 changedAt = t.clock.elapsed();
    t.timer.SetInterval(200);
    ASSERT_TRUE(WaitUntil([&] { return t.fired > 0; }, 3000));
    EXPECT_GE(t.firedAt - changedAt, 190) << "counted from the start, not from the change";
    EXPECT_LT(t.firedAt, 800) << "still on the old interval";
}

TEST(IdempotentTimerTest, ADisabledTimerDoesNotFire) {
    OneShot armedThenDisabled;
    armedThenDisabled.Arm(50);
    armedThenDisabled.timer.SetEnabled(false);
    OneShot neverEnabled;
    neverEnabled.timer.SetInterval(50);
    armedThenDisabled.RunUntil(250);
    EXPECT_EQ(armedThenDisabled.fired, 0);
    EXPECT_EQ(neverEnabled.fired, 0);
}

TEST(IdempotentTimerTest, AThrowingHandlerIsShownAndTheTimerGoesOn) {
    MessageRecorder boxes;
    IdempotentTimer timer;
    int calls = 0;
    timer.OnTimer = [&] {
        if (++calls == 1) throw std::runtime_error("Division by zero");
    };
    timer.SetInterval(20);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return calls >= 3; }, 3000));
    timer.SetEnabled(false);
    EXPECT_EQ(boxes.Errors(), QStringList{"Division by zero."});
    EXPECT_TRUE(boxes.Messages().isEmpty());
}

}  // namespace
