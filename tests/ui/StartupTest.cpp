// Start-up: the main window with its three dialogs, the program's icon on every window, what the
// command line asks at start, and the run until the main window closes.
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <map>
#include <string>

#include "FormsFixture.h"
#include "platform/ExceptionDisplay.h"
#include "platform/Messages.h"
#include "ui/Glyphs.h"
#include "ui_COMportDlg.h"
#include "ui_LANportDlg.h"
#ifndef _WIN32
#include "support/ClockParams.h"
#include "support/UdpClockPeer.h"
#endif

namespace {

using StartupTest = FormsTest;

TEST_F(StartupTest, CreateFormsMakesTheWindowWithItsThreeDialogsAndOnlyTheCreationHandlersRun) {
    // Starting from null pointers, the checks for non-null below can only be met by the
    // CreateForms() call of this test.
    DestroyForms();
    EXPECT_EQ(FmainWin, nullptr);
    EXPECT_EQ(About(), nullptr);
    EXPECT_EQ(ComDlg(), nullptr);
    EXPECT_EQ(LanDlg(), nullptr);

    CreateForms();
    ASSERT_NE(FmainWin, nullptr);
    ASSERT_NE(About(), nullptr);
    ASSERT_NE(ComDlg(), nullptr);
    ASSERT_NE(LanDlg(), nullptr);
    // Nothing is shown by creating; the dialogs are windows of their own, not children.
    EXPECT_FALSE(FmainWin->isVisible());
    // The dialogs are of different classes, and the braced list needs one element type, hence the
    // casts to QWidget*.
    for (QWidget* dialog : {static_cast<QWidget*>(About()), static_cast<QWidget*>(ComDlg()),
                            static_cast<QWidget*>(LanDlg())}) {
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_EQ(dialog->parentWidget(), nullptr);
    }
    // The serial dialog's creation handler has chosen the line defaults.
    EXPECT_EQ(ComDlg()->ui->CBBaudRate->currentText(), "115200");
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(StartupTest, RunProgramShowsTheMainWindowAndEndsWithZeroWhenItCloses) {
    DestroyForms();
    // Noted while the program runs and checked afterwards, because the forms are gone once
    // RunProgram() has returned.
    bool mainShown = false;
    bool dialogsHidden = false;
    // Has to be set up before RunProgram(), which returns only when the main window closes;
    // triggering Exit in here is what ends the run.
    WhileModal([&] {
        mainShown = FmainWin && FmainWin->isVisible();
        dialogsHidden = !About()->isVisible() && !ComDlg()->isVisible() && !LanDlg()->isVisible();
        FmainWin->ui->Exit->trigger();
    });

    // The cast is unchecked: the test program must have created its application object as a
    // platform::Application.
    const int code = RunProgram(*static_cast<platform::Application*>(qApp));

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(mainShown);
    EXPECT_TRUE(dialogsHidden);
    // RunProgram() both creates the forms and takes them down again, so the pointers are null as
    // they were before the call.
    EXPECT_EQ(FmainWin, nullptr);
    EXPECT_EQ(LanDlg(), nullptr);
    EXPECT_TRUE(recorder.boxes.empty());
    CreateForms();  // for TearDown
}

// The dialogs are windows of their own and a message box may come with no window above it: each
// shows the program's clock face, as the main window does.
TEST_F(StartupTest, DialogsAndMessageBoxesShowTheProgramsIcon) {
    DestroyForms();
    QApplication::setWindowIcon(QIcon());  // as before start-up
    const QImage face = forms::ClockFace(32).toImage();
    const auto iconOf = [](const QWidget* w) { return w->windowIcon().pixmap(32).toImage(); };
    std::map<std::string, QImage> icons;
    WhileModal([&] {
        icons["main window"] = iconOf(FmainWin);
        icons["LAN dialog"] = iconOf(LanDlg());
        icons["serial dialog"] = iconOf(ComDlg());
        icons["About box"] = iconOf(About());
        // The real message box, shown while no window of the program is active.
        platform::SetMessages(nullptr);
        QTimer::singleShot(0, qApp, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            icons["message box"] = iconOf(box);
            box->accept();
        });
        QApplication::setActiveWindow(nullptr);
        platform::Messages().ShowMessage(QStringLiteral("Проверка"));
        platform::SetMessages(&recorder);
        FmainWin->ui->Exit->trigger();
    });
    RunProgram(*static_cast<platform::Application*>(qApp));
    CreateForms();  // for TearDown

    ASSERT_EQ(icons.size(), 5u);
    for (const auto& [what, icon] : icons) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.convertToFormat(face.format()), face);
    }
}

TEST_F(StartupTest, ExitClosesTheMainWindowWithoutAQuestion) {
    Main().Exit->trigger();
    EXPECT_FALSE(FmainWin->isVisible());
    EXPECT_TRUE(recorder.boxes.empty());
}

#ifndef _WIN32
// --clock and --read against a clock on loopback: the LAN dialog holds the address, and once the
// window shows the read-all goes out as the button sends it and the fields show the clock's
// values. Without --read nothing is sent until the button is pressed.
TEST_F(StartupTest, TheReadOptionReadsTheClockOnceTheWindowShows) {
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "--read" : "without --read");
        testsupport::UdpClockPeer peer;
        peer.SetParams(testsupport::ClockParams::Example());
        DestroyForms();
        CreateForms();
        ApplyStartOptions({ClockAddress{"127.0.0.1", QString::number(peer.Port())}, read});
        EXPECT_EQ(LanDlg()->HostText(), "127.0.0.1");
        EXPECT_EQ(LanDlg()->PortText(), QString::number(peer.Port()));
        FmainWin->show();
        if (!read) {
            // The events of the start run without a read-all: the one datagram is the button's.
            QCoreApplication::processEvents();
            EXPECT_EQ(Main().Eclk1->text(), "192");
            Main().BRdAll->click();
        }
        ASSERT_TRUE(testsupport::WaitUntil([&] { return peer.DatagramCount() > 0; }));
        ASSERT_TRUE(testsupport::WaitUntil(
            [] { return !FmainWin->Timer1.Enabled() && FmainWin->Timer2.Enabled(); }));
        EXPECT_EQ(peer.Datagrams().front().bytes,
                  (testsupport::Bytes{0xA0, 0x30, 0x30, 0x41, 0xFF}));
        EXPECT_EQ(peer.DatagramCount(), 1u);
        EXPECT_EQ(FmainWin->PanelText(StatusPanel::Exchange),
                  "Успешная передача: получено 107 байт");
        Ui::TFmainWin& m = Main();
        const QStringList clk{m.Eclk1->text(), m.Eclk2->text(), m.Eclk3->text(), m.Eclk4->text()};
        EXPECT_EQ(clk, (QStringList{"010", "001", "002", "003"}));
        EXPECT_EQ(m.CBSecErr->currentText(), "-7");
        EXPECT_EQ(m.Esync->text(), "00600");
        EXPECT_EQ(m.CBTzone->currentText(), "+5");
        EXPECT_EQ(m.CBDateInt->currentText(), "3");
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

// The program started with --clock and --read, as a double-click in the building window starts
// it: the read-all goes to the clock given and its reply comes back (--trace shows both).
TEST(ProgramStart, ClockAndReadSendTheReadAllToThatClock) {
    testsupport::UdpClockPeer peer;
    const QString link = QStringLiteral("udp 127.0.0.1:%1").arg(peer.Port());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(
        QStringLiteral(NTPCLOCK_CONFIG_PATH),
        {"--clock", QStringLiteral("127.0.0.1:%1").arg(peer.Port()), "--read", "--trace"});
    QString err;
    const bool answered = testsupport::WaitUntil(
        [&] {
            program.waitForReadyRead(50);
            err += QString::fromLocal8Bit(program.readAllStandardError());
            return err.contains(link + " <- [");
        },
        20000);
    program.kill();
    program.waitForFinished(5000);
    ASSERT_TRUE(answered) << err.toStdString();
    EXPECT_TRUE(err.contains(link + " -> [")) << err.toStdString();
    ASSERT_EQ(peer.DatagramCount(), 1u);
    EXPECT_EQ(peer.Datagrams().front().bytes, (testsupport::Bytes{0xA0, 0x30, 0x30, 0x41, 0xFF}));
}
#endif

}  // namespace

namespace {

// A missing port is accepted and comes back empty, but "h:" with nothing after the colon is
// refused. Ports run from 1 to 65535, so 0 and 65536 fail. IPv6 addresses, bare or in brackets,
// are refused, as are a second colon, a space and a user part.
TEST(ClockAddressOption, HostWithOrWithoutPort) {
    struct Row {
        const char* text;
        bool valid;
        const char* host;
        const char* port;
    } rows[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", "8080"},
        {"clock.local", true, "clock.local", ""},
        {"127.0.0.5:65535", true, "127.0.0.5", "65535"},
        {":5", false, "", ""},
        {"", false, "", ""},
        {"h:0", false, "", ""},
        {"h:65536", false, "", ""},
        {"h:x", false, "", ""},
        {"h:", false, "", ""},
        {"::1", false, "", ""},
        {"[::1]:80", false, "", ""},
        {"127.0.0.1:80:90", false, "", ""},
        {"clock local:80", false, "", ""},
        {"user@clock:80", false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto address = ParseClockAddress(QString::fromLatin1(row.text));
        // ASSERT rather than EXPECT: on a mismatch the test ends here, before an empty result
        // could be dereferenced.
        ASSERT_EQ(address.has_value(), row.valid);
        // Refused rows stop here, so their empty host and port are placeholders that are not
        // compared.
        if (!address) continue;
        EXPECT_EQ(address->host, row.host);
        EXPECT_EQ(address->port, row.port);
    }
}

}  // namespace
