// Serial exchanges at line speed, with a clock that answers late and a line that carries noise:
// the real window offscreen, its real port on a pseudo-terminal whose other end answers like the
// clock. And the line settings as the dialog's boxes show them, typed or picked; a device held
// by another program, and one that goes away while the dialog is open; the speed buttons as a
// screen reader works them.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAccessible>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "ExchangeFixture.h"

namespace exchangetest {
namespace {

using Behaviour = testsupport::PtyClockPeer::Behaviour;

const QString kRefused =
    QStringLiteral("Значения параметров недопустимые\nУстановка не произведена");
// Noise as another device on the line might send it: no start byte, no end byte.
const Bytes kNoise = {0x31, 0x32, 0x33, 0x34, 0x0D, 0x0A};

class SerialTimingTest : public SerialExchangeTest {
  protected:
    static void Confirm(const char* speed) {
        Ui::TCOMportDlg& d = *ComDlg()->ui;
        d.CBBaudRate->setCurrentIndex(d.CBBaudRate->findText(QString::fromLatin1(speed)));
        ComDlg()->OKBtnClick();
        ASSERT_TRUE(FmainWin->PanelText(StatusPanel::Link).contains(QString::fromLatin1(speed)));
    }
    QString Stty() const {
        QProcess stty;
        stty.start(QStringLiteral("stty"), {QStringLiteral("-a"), QStringLiteral("-F"),
                                            QString::fromStdString(peer.SlavePath())});
        EXPECT_TRUE(stty.waitForFinished(5000));
        return QString::fromLocal8Bit(stty.readAllStandardOutput());
    }
    // The operator picks item in box, then types text over it without pressing Enter.
    static void PickThenType(QComboBox* box, const QString& item, const QString& text) {
        box->setCurrentIndex(box->findText(item));
        ASSERT_EQ(box->currentText(), item);
        if (!ComDlg()->isVisible()) ComDlg()->show();
        QApplication::setActiveWindow(ComDlg());
        box->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == box; }));
        box->lineEdit()->selectAll();
        // Keys as typed; letters the test's keyboard does not have go in as a typed text would.
        bool ascii = true;
        for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(box, text);
        } else {
            box->lineEdit()->insert(text);
        }
        ASSERT_EQ(box->currentText(), text);
    }
};

// The clock echoes each of the twelve commands a few milliseconds after it, so the last echoes
// arrive after a read-interval silence (2 ms at these speeds) that follows the first ones: the
// one wait takes them all, and the write-all is reported done.
TEST_F(SerialTimingTest, AWriteAllTakesEveryEchoOfALateClock) {
    for (const char* speed : {"115200", "921600"}) {
        for (const int lateMs : {1, 3, 8}) {
            SCOPED_TRACE(std::string(speed) + " bit/s, " + std::to_string(lateMs) + " ms late");
            Confirm(speed);
            peer.SetReplyDelayMs(lateMs);
            peer.ClearFrames();
            recorder.Clear();
            FmainWin->Timer2.SetEnabled(false);
            Click(Main().BWrAll);
            ASSERT_TRUE(WaitForEvaluation());
            EXPECT_EQ(peer.FrameCount(), 12u);
            EXPECT_EQ(Panel1().toStdString(), "Успешная передача: передано 140 байт");
            EXPECT_EQ(FmainWin->State.ReplyLen, 140u);
            EXPECT_TRUE(recorder.boxes.empty()) << recorder.Messages().join(" | ").toStdString();
        }
    }
}

// Noise every 30 ms, and the reply a second after the command: the wait goes on through the
// noise and takes the reply. With no reply at all the wait still ends, bounded in time, with
// the receive error.
TEST_F(SerialTimingTest, AReplyUnderNoiseIsTakenAndNoiseAloneEndsTheWait) {
    Confirm("115200");
    peer.SetNoise(30, kNoise);
    peer.SetReplyDelayMs(1000);
    EXPECT_FALSE(SaveAndEvaluate(Main().BMemoGate).isEmpty());
    EXPECT_EQ(Panel1().toStdString(), "Успешная передача: передано 17 байт");
    EXPECT_TRUE(recorder.boxes.empty()) << recorder.Messages().join(" | ").toStdString();

    peer.SetBehaviour(Behaviour::Silent);
    recorder.Clear();
    SaveAndEvaluate(Main().BMemoGate);
    EXPECT_EQ(recorder.Messages(), QStringList{"Ошибка приёма"});
}

// The data-bits, parity and stop-bits boxes apply the text they show, typed over a picked item
// without Enter; status panel 0 then says what the device took. A text the device cannot hold,
// or one that is no item, is refused and the device keeps what it had.
TEST_F(SerialTimingTest, TheLineSettingsBoxesApplyTheTextTheyShow) {
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    const QString path = QString::fromStdString(peer.SlavePath());
    PickThenType(d.CBStopBits, "1", "2");
    Click(d.OKBtn);
    EXPECT_TRUE(recorder.boxes.empty()) << recorder.Messages().join(" | ").toStdString();
    EXPECT_EQ(FmainWin->State.PortDcb.StopBits, 2);
    EXPECT_TRUE(Stty().contains(QStringLiteral(" cstopb"))) << Stty().toStdString();
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), path + ":1200-8-Нет-2");

    // Seven data bits typed over "8": applied, and refused by the pseudo-terminal, which holds
    // eight bits only; the device keeps them.
    PickThenType(d.CBByteSize, "8", "7");
    Click(d.OKBtn);
    EXPECT_EQ(FmainWin->State.PortDcb.ByteSize, 7);
    EXPECT_EQ(recorder.Messages(), QStringList{kRefused});
    EXPECT_TRUE(Stty().contains(QStringLiteral(" cs8"))) << Stty().toStdString();

    // Texts that are no item of their list.
    struct Row {
        QComboBox* box;
        const char* item;
        const char* typed;
    } rows[] = {{d.CBByteSize, "8", "9"}, {d.CBParity, "Нет", "нечет"}, {d.CBStopBits, "1", "3"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        d.CBByteSize->setCurrentIndex(d.CBByteSize->findText("8"));
        PickThenType(row.box, QString::fromUtf8(row.item), QString::fromUtf8(row.typed));
        recorder.Clear();
        Click(d.OKBtn);
        EXPECT_EQ(recorder.Messages(), QStringList{kRefused});
        EXPECT_TRUE(Stty().contains(QStringLiteral(" cs8 "))) << Stty().toStdString();
        row.box->setCurrentIndex(row.box->findText(QString::fromUtf8(row.item)));
    }
}

// Another program holds the device (its lock): the pick says so beside the usual text. A device
// that goes away while the dialog is open: "Установить" says so beside the refusal.
TEST_F(SerialTimingTest, ABusyDeviceAndAVanishedOneAreSaid) {
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    auto other = std::make_unique<testsupport::PtyClockPeer>();
    const QString path = QString::fromStdString(other->SlavePath());
    const int holder = ::open(other->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ComDlg()->FormClose();
    recorder.Clear();
    d.CBPort->setEditText(path);
    ComDlg()->CBPortSelect();
    EXPECT_EQ(recorder.Messages(), QStringList{"Не удалось открыть порт " + path +
                                               "\nУстройство занято другой программой"});
    ::close(holder);

    recorder.Clear();
    ComDlg()->CBPortSelect();
    ASSERT_TRUE(FmainWin->SerialPort().IsOpen());
    EXPECT_TRUE(recorder.boxes.empty());
    other.reset();  // the device goes away
    ASSERT_TRUE(WaitUntil([] { return !FmainWin->SerialPort().IsOpen(); }));
    Click(d.OKBtn);
    EXPECT_EQ(recorder.Messages().value(0),
              kRefused + QStringLiteral("\nУстройство отключено: порт закрыт"));
}

// A screen reader's toggle (or press) of a speed button does what a click does: the port opens
// or closes, and the other button goes up.
TEST_F(SerialTimingTest, TheSpeedButtonsScreenReaderActionsDoWhatAClickDoes) {
    ComDlg()->FormClose();  // "Выход": the port is closed
    ASSERT_FALSE(FmainWin->SerialPort().IsOpen());
    const auto act = [](QWidget* button, const QString& action) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->actionInterface(), nullptr);
        ASSERT_TRUE(node->actionInterface()->actionNames().contains(action));
        node->actionInterface()->doAction(action);
    };
    for (const QString& action :
         {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        SCOPED_TRACE(action.toStdString());
        act(Main().SBOpenPort, action);
        EXPECT_TRUE(WaitUntil([] { return FmainWin->SerialPort().IsOpen(); }));
        EXPECT_TRUE(Main().SBOpenPort->isChecked());
        EXPECT_FALSE(Main().SBClosePort->isChecked());
        EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link),
                  QString::fromStdString(peer.SlavePath()) + ":1200-8-Нет-1");
        act(Main().SBClosePort, action);
        EXPECT_TRUE(WaitUntil([] { return !FmainWin->SerialPort().IsOpen(); }));
        EXPECT_TRUE(Main().SBClosePort->isChecked());
        EXPECT_FALSE(Main().SBOpenPort->isChecked());
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

}  // namespace
}  // namespace exchangetest
