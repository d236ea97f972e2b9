// The real message boxes: modal, and running the event loop while they are open, so that timers
// and socket notifications are handled meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/IdempotentTimer.h"
#include "platform/Messages.h"

namespace {

// Closes the modal box that is open when it runs; records its text and icon.
struct BoxCloser {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    void CloseAfter(int ms) {
        QTimer::singleShot(ms, qApp, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text();
            icon = box->icon();
            box->accept();
        });
    }
};

TEST(RealMessageBox, TimersFireWhileItIsOpen) {
    platform::SetMessages(nullptr);
    platform::IdempotentTimer timer;
    bool fired = false;
    timer.OnTimer = [&] {
        fired = true;
        timer.SetEnabled(false);
    };
    timer.SetInterval(50);
    timer.SetEnabled(true);
    BoxCloser closer;
    closer.CloseAfter(400);
    platform::ShowMessage(QStringLiteral("Нет ответа"));
    EXPECT_TRUE(fired) << "the timer did not fire inside the box";
    EXPECT_EQ(closer.text, "Нет ответа");
    EXPECT_EQ(closer.icon, QMessageBox::NoIcon);
}

TEST(RealMessageBox, TheExceptionDisplayShowsAStopIcon) {
    platform::SetMessages(nullptr);
    BoxCloser closer;
    closer.CloseAfter(100);
    platform::Messages().ShowError(QStringLiteral("Division by zero."));
    EXPECT_EQ(closer.text, "Division by zero.");
    EXPECT_EQ(closer.icon, QMessageBox::Critical);
}

}  // namespace
