// How the window meets the desktop: Qt's own texts in Russian, the message box's one OK button,
// Enter on a focused button, and the program's answer to a missing display or a wrong option.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "FormsFixture.h"
#include "platform/Messages.h"
#include "ui_AboutBox.h"
#include "ui_COMportDlg.h"
#include "ui_LANportDlg.h"

namespace {

class DesktopTest : public FormsTest {
  protected:
    void TearDown() override {
        if (translator_) QCoreApplication::removeTranslator(translator_);
        delete translator_;
        FormsTest::TearDown();
    }
    QTranslator* translator_ = nullptr;
};

TEST_F(DesktopTest, FieldContextMenusReadInRussianAndMessageBoxesKeepTheirOneOkButton) {
    translator_ = LoadQtTranslations(*qApp);
    ASSERT_NE(translator_, nullptr) << "Qt's Russian translations (qt6-translations-l10n)";

    const std::unique_ptr<QMenu> menu(Main().Egate1->createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    SCOPED_TRACE(texts.join(" | ").toStdString());
    ASSERT_FALSE(texts.isEmpty());
    for (const char* english :
         {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}) {
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;
    }
    // Every item reads in Cyrillic.
    for (const QString& text : texts) {
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.script() == QChar::Script_Cyrillic;
        })) << text.toStdString();
    }

    // The real message box, not the recorder: one button, "OK".
    platform::SetMessages(nullptr);
    QStringList buttons;
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        box->accept();
    });
    platform::Messages().ShowMessage(QStringLiteral("Проверка"));
    platform::SetMessages(&recorder);
    EXPECT_EQ(buttons, QStringList{"OK"});
}

TEST_F(DesktopTest, EnterOnAFocusedPushButtonPressesIt) {
    // The read-all goes to loopback, where nothing answers.
    LanDlg()->ui->Eaddr->setText(QStringLiteral("127.0.0.1"));
    LanDlg()->ui->Eport->setText(QStringLiteral("9"));
    ASSERT_TRUE(ActivateMain());
    QPushButton* button = Main().BRdAll;
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicked.count(), 2);
    // With a modifier Enter is not a press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicked.count(), 2);
    // A disabled button is not pressed (nor focused): the focus stays where it was.
    Main().CBchgPass->setFocus();
    QSignalSpy change(Main().BchgPass, &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(change.count(), 0);
}

// Start-up builds only what it shows: each dialog is built when it is first used, and then
// stays, as if it had been there all along.
TEST_F(DesktopTest, DialogsAreBuiltWhenFirstUsed) {
    const auto count = [](const char* className) {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) n += w->inherits(className);
        return n;
    };
    EXPECT_EQ(count("TAboutBox"), 0);
    EXPECT_EQ(count("TCOMportDlg"), 0);
    EXPECT_EQ(count("TLANportDlg"), 0);
    // Shown from the menu: built, modal, and the same one the next time.
    TAboutBox* first = nullptr;
    WhileModal([&] {
        first = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
        if (first) first->ui->OKButton->click();
    });
    Main().About->trigger();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(About(), first);
    EXPECT_EQ(count("TAboutBox"), 1);
    EXPECT_EQ(count("TCOMportDlg"), 0);
    // Asked for its fields (every LAN send reads them): built with its layout's values.
    EXPECT_EQ(FmainWin->RemoteEndpoint().host, QStringLiteral("192.168.0.60"));
    EXPECT_EQ(count("TLANportDlg"), 1);
    // The serial dialog: its creation handler has run and its device list is in place.
    EXPECT_EQ(ComDlg()->ui->CBBaudRate->currentText(), "115200");
    EXPECT_EQ(count("TCOMportDlg"), 1);
}

// The program itself, started as a user starts it.
TEST(ProgramStart, NoDisplayOrAWrongOptionIsOneLineAndExitStatusTwo) {
    struct Row {
        const char* what;
        QStringList arguments;
        QStringList environment;  // added to an environment without DISPLAY and platform
        int exitCode;
        const char* stderrStart;  // the one line on stderr; nullptr: nothing on stderr
    } rows[] = {
#ifndef _WIN32  // a Windows program always has its desktop
        {"no display", {}, {}, 2, "ntpclock-config: no display"},
        {"a display nobody serves",
         {},
         {"DISPLAY=:87"},
         2,
         "ntpclock-config: cannot reach the display :87"},
#endif
        {"a platform plugin that does not exist",
         {"-platform", "nosuch"},
         {},
         2,
         "ntpclock-config: no Qt platform plugin 'nosuch' (-platform or QT_QPA_PLATFORM); there "
         "are: "},
        {"unknown option",
         {"--bogus"},
         {"QT_QPA_PLATFORM=offscreen"},
         2,
         "ntpclock-config: Unknown option 'bogus'."},
        {"unknown option, no display",
         {"--frobnicate"},
         {},
         2,
         "ntpclock-config: Unknown option 'frobnicate'."},
        {"an argument", {"clock.txt"}, {}, 2, "ntpclock-config: unexpected argument 'clock.txt'"},
        {"bad clock address", {"--clock", "h:0"}, {}, 2, "ntpclock-config: --clock expects"},
        {"help without display", {"--help"}, {}, 0, nullptr},
        {"version among Qt's own options", {"-platform", "offscreen", "--version"}, {}, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QString::fromLatin1(name));
        }
        for (const QString& e : row.environment)
            env.insert(e.section('=', 0, 0), e.section('=', 1));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(NTPCLOCK_CONFIG_PATH), row.arguments);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), row.exitCode);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        if (row.stderrStart) {
            EXPECT_TRUE(err.startsWith(QString::fromUtf8(row.stderrStart))) << err.toStdString();
            EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
            EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
        } else {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
            EXPECT_FALSE(program.readAllStandardOutput().isEmpty());
        }
    }
}

}  // namespace
