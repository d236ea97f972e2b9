#pragma once
// The building window under test: shown offscreen, its file dialogs and its launcher replaced,
// its message boxes going to a recorder, its dialogs answered by key presses as they open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "building/BuildingWindow.h"
#include "support/MessageRecorder.h"

namespace buildingtest {

// Answers the window's modal dialogs in order, each as it opens: one step per dialog.
class DialogScript {
  public:
    using Step = std::function<void(QWidget* dialog)>;
    DialogScript() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    void Then(Step step) { steps_.push_back(std::move(step)); }
    bool Done() const { return steps_.empty(); }

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();

        if (!modal || steps_.empty() || modal->property("answered").toBool()) return;
        // As a window system does: the dialog shown becomes the active window, its first field
        // takes the focus.
        modal->activateWindow();
        QApplication::setActiveWindow(modal);
        if (!modal->isActiveWindow() || !QApplication::focusWidget() ||
            QApplication::focusWidget()->window() != modal)
            return;  // on the next turn
        modal->setProperty("answered", true);
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(modal);
    }
    QTimer timer_;
    std::deque<Step> steps_;
};

// The widget that has the focus. When a dialog has closed, the window under it becomes active
// again (as a window system makes it; the offscreen platform leaves no window active).
inline QWidget* Focused() {
    if (!QApplication::focusWidget()) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !qobject_cast<QMainWindow*>(w)) continue;
            w->activateWindow();
            QApplication::setActiveWindow(w);
        }
    }
    return QApplication::focusWidget();
}

// The key presses of a user: into the widget that has the focus.
inline void Type(const QString& text) {
    QTest::keyClicks(Focused(), text);
}
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(), key, modifiers);
}

// A dialog's steps: Enter (its default button), a text typed then Enter, a box ticked (Space on
// it) then Enter.
inline DialogScript::Step Accept() {
    return [](QWidget*) { Press(Qt::Key_Return); };
}
inline DialogScript::Step TypeAndAccept(const QString& text) {
    return [text](QWidget*) {
        Type(text);
        Press(Qt::Key_Return);
    };
}
inline DialogScript::Step Cancel() {
    return [](QWidget*) { Press(Qt::Key_Escape); };
}
inline DialogScript::Step TickAndAccept(int box = 0) {
    return [box](QWidget* dialog) {
        const auto boxes = dialog->findChildren<QCheckBox*>();
        ASSERT_GT(boxes.size(), box);
        boxes[box]->setFocus();
        Press(Qt::Key_Space);
        Press(Qt::Key_Return);
    };
}

class WindowTest : public ::testing::Test {
  protected:
    void Open(building::LinkOptions link) {
        link.localPort = 0;  // tests run side by side: never the tool's own port
        window = std::make_unique<building::BuildingWindow>(link);
        window->SetFileChooser([this](building::BuildingWindow::FileKind kind) {
            return chosen.count(kind) ? chosen[kind] : QString();
        });
        window->SetLauncher([this](const QString& program, const QStringList& arguments) {
            launched.push_back({program, arguments});
            return true;
        });
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(testsupport::WaitUntil([this] { return window->isActiveWindow(); }));
        window->Table().setFocus();
    }

    // The menu item's shortcut pressed into the focused widget, as a user presses it; returns
    // once the action and its dialogs are over.
    void Shortcut(const QString& action) {
        QAction* a = window->ActionNamed(action);
        ASSERT_NE(a, nullptr) << action.toStdString();
        ASSERT_FALSE(a->shortcut().isEmpty());
        const QKeyCombination key = a->shortcut()[0];
        Press(key.key(), key.keyboardModifiers());
    }

    testsupport::MessageRecorder recorder;
    std::map<building::BuildingWindow::FileKind, QString> chosen;
    std::vector<std::pair<QString, QStringList>> launched;
    std::unique_ptr<building::BuildingWindow> window;
};

}  // namespace buildingtest
