// The serial device keeps what the operator set: the real window offscreen, its real port on a
// pseudo-terminal whose other end answers like the clock, and the device's settings as stty sees
// them (stty -g: every setting) before and after each step. Picking a port only reads the
// device; "Установить" applies the chosen settings, which stay on the device after "Выход" and
// after any close; a pick always shows what the device holds now.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "ExchangeFixture.h"

namespace exchangetest {
namespace {

const QString kRefused =
    QStringLiteral("Значения параметров недопустимые\nУстановка не произведена");

class SerialDeviceSettingsTest : public FormsTest {
  protected:
    QString Path() const { return QString::fromStdString(peer.SlavePath()); }

    // stty on the device: its settings, or a change of them.
    QString Stty(const QStringList& args) const {
        QProcess stty;
        stty.start(QStringLiteral("stty"), QStringList{"-F", Path()} + args);
        EXPECT_TRUE(stty.waitForFinished(5000));
        EXPECT_EQ(stty.exitCode(), 0) << stty.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(stty.readAllStandardOutput()).trimmed();
    }
    QString Everything() const { return Stty({"-g"}); }
    QString Readable() const { return Stty({"-a"}); }

    // The operator types the device's path into the port field and presses Enter.
    void Pick() {
        Ui::TCOMportDlg& d = *ComDlg()->ui;
        if (!ComDlg()->isVisible()) ComDlg()->show();
        QApplication::setActiveWindow(ComDlg());
        d.CBPort->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == d.CBPort; }));
        d.CBPort->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), Path());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(d.OKBtn->isEnabled());
    }
    static void Choose(QComboBox* box, const QString& item) {
        box->setCurrentIndex(box->findText(item));
        ASSERT_EQ(box->currentText(), item);
    }
    // The line settings the dialog shows: speed, data bits, parity, stop bits.
    static QStringList EscapedControls() {
        const Ui::TCOMportDlg& d = *ComDlg()->ui;
        return {d.CBBaudRate->currentText(), d.CBByteSize->currentText(), d.CBParity->currentText(),
                d.CBStopBits->currentText()};
    }

    // Saves the gateway and returns what the evaluation wrote into panel 1.
    static QString SaveAndEvaluateGateway() {
        FmainWin->Timer2.SetEnabled(false);
        Click(Main().BMemoGate);
        EXPECT_TRUE(WaitForEvaluation());
        return Panel1();
    }

    testsupport::PtyClockPeer peer;
};

// A pick, a second pick and "Выход" leave every setting of the device as it was: one set up as a
// terminal with flow control, and one at a speed that the dialog does not list (its speed shows
// empty).
TEST_F(SerialDeviceSettingsTest, APickChangesNothingOnTheDevice) {
    const struct {
        const char* device;
        QStringList setUp;
        QStringList shown;
    } rows[] = {
        {"a terminal with flow control",
         {"19200", "cstopb", "crtscts", "ixon", "icanon", "isig", "iexten", "echo", "opost",
          "-ignpar", "min", "5", "time", "3"},
         {"19200", "8", "Нет", "2"}},
        {"a speed outside the list", {"1000000", "-cstopb", "-crtscts"}, {"", "8", "Нет", "1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        Stty(row.setUp);
        const QString before = Everything();
        Pick();
        EXPECT_EQ(EscapedControls(), row.shown);
        EXPECT_EQ(Everything(), before) << "after the pick";
        Pick();
        EXPECT_EQ(Everything(), before) << "after the second pick";
        Click(ComDlg()->ui->CancelBtn);  // "Выход"
        EXPECT_FALSE(FmainWin->SerialPort().IsOpen());
        EXPECT_EQ(Everything(), before) << "after the close";
        EXPECT_TRUE(recorder.boxes.empty());
    }
}

// Through the menu, as the operator does it: the device at 9600, the port picked, 19200 chosen
// and confirmed, the dialog left. The device stays at 19200, and so does the line's flow
// control; the open button reopens the port at that speed, and panel 0 and the exchange use it.
TEST_F(SerialDeviceSettingsTest, TheConfirmedSpeedStaysOnTheDeviceAfterExit) {
    Stty({"9600", "crtscts"});
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    const QString panel = Path() + ":19200-8-Нет-1";
    QStringList shownAtPick;
    QString whileOpen;
    const bool modal = RunModal(Main().SetPort, ComDlg(), [&] {
        Pick();
        shownAtPick = EscapedControls();
        Choose(d.CBBaudRate, "19200");
        Click(d.OKBtn);
        whileOpen = Readable();
        Click(d.CancelBtn);
    });
    ASSERT_TRUE(modal);
    EXPECT_EQ(shownAtPick, (QStringList{"9600", "8", "Нет", "1"}));
    EXPECT_TRUE(whileOpen.startsWith("speed 19200 baud")) << whileOpen.toStdString();
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), panel);
    EXPECT_FALSE(FmainWin->SerialPort().IsOpen());

    const QString afterExit = Readable();
    EXPECT_TRUE(afterExit.startsWith("speed 19200 baud")) << afterExit.toStdString();
    const QStringList flags = afterExit.split(QRegularExpression("[\\s;]+"));
    for (const char* kept : {"crtscts", "-icanon", "-echo", "-opost", "-ixon", "clocal"}) {
        EXPECT_TRUE(flags.contains(QString::fromLatin1(kept))) << kept;
    }

    FmainWin->SetPanelText(StatusPanel::Link, QString());
    Click(Main().SBOpenPort);
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), panel);
    EXPECT_EQ(EscapedControls(), (QStringList{"19200", "8", "Нет", "1"}));
    EXPECT_EQ(Readable(), afterExit) << "reopening applies nothing";
    EXPECT_EQ(SaveAndEvaluateGateway(), "Успешная передача: передано 17 байт");

    Click(Main().SBClosePort);
    EXPECT_EQ(Readable(), afterExit) << "closing puts nothing back";
    EXPECT_TRUE(recorder.boxes.empty());
}

// The device changed from outside while the port is open (another speed, two stop bits): the
// next pick shows what the device holds.
TEST_F(SerialDeviceSettingsTest, ADeviceChangedFromOutsideIsShownAtTheNextPick) {
    Pick();
    EXPECT_EQ(EscapedControls(), (QStringList{"9600", "8", "Нет", "1"}));
    Stty({"2400", "cstopb"});
    const QString before = Everything();
    Pick();
    EXPECT_EQ(EscapedControls(), (QStringList{"2400", "8", "Нет", "2"}));
    EXPECT_EQ(Everything(), before);
    EXPECT_TRUE(recorder.boxes.empty());
}

// Seven data bits with even parity, which a pseudo-terminal cannot take: refused, the device
// keeps what it had, and the next pick shows that, not what was chosen.
TEST_F(SerialDeviceSettingsTest, AfterARefusedConfirmationTheNextPickShowsTheDevice) {
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    Pick();
    const QString before = Everything();
    Choose(d.CBBaudRate, "19200");
    Choose(d.CBByteSize, "7");
    Choose(d.CBParity, "Чет");
    Click(d.OKBtn);
    EXPECT_EQ(recorder.Messages(), QStringList{kRefused});
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), Path() + ":19200-7-Чет-1");
    EXPECT_EQ(Everything(), before) << "a refused confirmation changes nothing on the device";
    recorder.Clear();
    Pick();
    EXPECT_EQ(EscapedControls(), (QStringList{"9600", "8", "Нет", "1"}));
    EXPECT_TRUE(recorder.boxes.empty());
}

// A device the user may not use: the message names the group whose members may, beside the
// usual one.
TEST_F(SerialDeviceSettingsTest, ADeviceTheUserMayNotUseNamesTheGroupThatMay) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to take the permission away";
    ASSERT_EQ(::chmod(peer.SlavePath().c_str(), 0600), 0);
    // This thread opens files as nobody, without root's right to override permissions.
    setfsgid(65534);
    setfsuid(65534);
    Pick();
    setfsuid(0);
    setfsgid(0);
    const QStringList messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удалось открыть порт " + Path() + "\n"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("группу dialout")) << messages[0].toStdString();
    EXPECT_FALSE(FmainWin->SerialPort().IsOpen());
}

}  // namespace
}  // namespace exchangetest
