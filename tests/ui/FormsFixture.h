#pragma once
// The four forms of the program, created for each test as start-up creates them, with every
// message box going to a recorder. The main window is shown (offscreen).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <functional>

#include "support/MessageRecorder.h"
#include "ui/AboutBox.h"
#include "ui/COMportDlg.h"
#include "ui/FmainWin.h"
#include "ui/LANportDlg.h"
#include "ui/Startup.h"
#include "ui_FmainWin.h"

// The main window's dialogs; nullptr while there is no main window.
inline TAboutBox* About() {
    return FmainWin ? &FmainWin->AboutDialog() : nullptr;
}
inline TCOMportDlg* ComDlg() {
    return FmainWin ? &FmainWin->ComPortDialog() : nullptr;
}
inline TLANportDlg* LanDlg() {
    return FmainWin ? &FmainWin->LanPortDialog() : nullptr;
}

class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CreateForms();
        FmainWin->show();
        ASSERT_TRUE(testsupport::WaitUntil([] { return FmainWin->isVisible(); }));
    }
    void TearDown() override { DestroyForms(); }

    static Ui::TFmainWin& Main() { return *FmainWin->ui; }

    // Gives the window the focus, so that focus moves between its fields as on a screen.
    static bool ActivateMain() {
        FmainWin->activateWindow();
        QApplication::setActiveWindow(FmainWin);
        return testsupport::WaitUntil([] { return QApplication::activeWindow() == FmainWin; });
    }

    testsupport::MessageRecorder recorder;
};

// Types text into the widget as key presses, any characters (QTest's keys are ASCII only).
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Runs action inside the modal loop of the next dialog shown, once the loop runs; the action
// must close the dialog.
inline void WhileModal(std::function<void()> action) {
    QTimer::singleShot(0, qApp, action);
}

// Triggers the menu item; once the modal loop of its dialog runs, calls inside(), which must
// close the dialog. Returns whether the dialog was open and modal then.
inline bool RunModal(QAction* item, QDialog* dialog, const std::function<void()>& inside) {
    bool shown = false;
    WhileModal([&] {
        shown = dialog->isVisible() && dialog->isModal();
        inside();
    });
    item->trigger();
    return shown;
}
