// Single saves over the serial link, end to end: the real window offscreen, the real serial port
// on a pseudo-terminal whose other end answers like the clock.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include "ExchangeFixture.h"

namespace exchangetest {
namespace {

using Behaviour = testsupport::PtyClockPeer::Behaviour;

const QByteArray kGatewayFrame = QByteArray::fromHex("BA3030473139323136383030303030 31FF");

TEST_F(SerialExchangeTest, SaveSendsTheFrameAndTheEchoIsReported) {
    EXPECT_TRUE(FmainWin->LinkMarked(ntp::Link::Serial));
    EXPECT_FALSE(FmainWin->LinkMarked(ntp::Link::Lan));
    EXPECT_EQ(SaveAndEvaluate(Main().BMemoGate), kGatewayFrame);
    EXPECT_EQ(Panel1(), "Успешная передача: передано 17 байт");
    Main().CBeeSave->setChecked(false);
    EXPECT_EQ(SaveAndEvaluate(Main().BMemoCor), QByteArray::fromHex("B0303054 2B3030 FF"));
    EXPECT_EQ(Panel1(), "Успешная передача: передано 8 байт");
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(SerialExchangeTest, SilentClockEndsTheWaitWithNoReply) {
    peer.SetBehaviour(Behaviour::Silent);
    SaveAndEvaluate(Main().BMemoGate);
    EXPECT_EQ(recorder.Messages(), QStringList{"Нет ответа"});
    EXPECT_EQ(Panel1(), "Ошибка передачи: передано 17 байт, принято 0 байт");
}

TEST_F(SerialExchangeTest, TheEvaluationRunsWhileTheNoReplyBoxIsOpen) {
    peer.SetBehaviour(Behaviour::Silent);
    recorder.modalMs = 700;  // the box stays open, its event loop running
    QString panelWhileOpen;
    recorder.onBox = [&](const testsupport::MessageRecorder::Box&) { panelWhileOpen = Panel1(); };
    Click(Main().BMemoGate);
    EXPECT_EQ(panelWhileOpen, "Ошибка передачи: передано 17 байт, принято 0 байт");
    EXPECT_TRUE(FmainWin->Timer2.Enabled());
}

TEST_F(SerialExchangeTest, ReplyWithAPauseInsideIsTakenUpToTheEndOfTheBuffer) {
    peer.SetBehaviour(Behaviour::SplitReply);  // the pause outlasts the read-interval time-out
    SaveAndEvaluate(Main().BMemoGate);
    EXPECT_EQ(FmainWin->State.ReplyLen, 1024u);
    EXPECT_EQ(Panel1(), "Ошибка передачи: передано 17 байт, принято 1024 байт");
}

TEST_F(SerialExchangeTest, AVanishedDeviceEndsTheWaitWithoutAHang) {
    peer.SetBehaviour(Behaviour::ClosePeer);
    Click(Main().BMemoGate);  // returns: the wait is bounded
    EXPECT_EQ(recorder.Messages().value(0), "Ошибка приёма");
    ASSERT_TRUE(WaitForEvaluation());
    // The port is gone: the next save fails to send.
    recorder.Clear();
    FmainWin->Timer2.SetEnabled(false);
    Click(Main().BMemoGate);
    EXPECT_EQ(recorder.Messages(), QStringList{"Ошибка передачи"});
}

TEST_F(SerialExchangeTest, ClosingTheDialogClosesThePortAndTheSpeedButtonReopensIt) {
    ComDlg()->FormClose();
    EXPECT_FALSE(ComDlg()->ui->OKBtn->isEnabled());
    Click(Main().BMemoGate);
    EXPECT_EQ(recorder.Messages(), QStringList{"Ошибка передачи"});
    testsupport::RunEventLoop(600);
    EXPECT_FALSE(FmainWin->Timer1.Enabled());
    EXPECT_FALSE(FmainWin->Timer2.Enabled());  // no evaluation

    Click(Main().SBOpenPort);
    EXPECT_TRUE(Main().SBOpenPort->isChecked());
    EXPECT_FALSE(Main().SBClosePort->isChecked());
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link),
              QString::fromStdString(peer.SlavePath()) + ":1200-8-Нет-1");
    recorder.Clear();
    EXPECT_EQ(SaveAndEvaluate(Main().BMemoGate), kGatewayFrame);
    EXPECT_EQ(Panel1(), "Успешная передача: передано 17 байт");

    Click(Main().SBClosePort);
    recorder.Clear();
    Click(Main().BMemoGate);
    EXPECT_EQ(recorder.Messages(), QStringList{"Ошибка передачи"});
}

TEST_F(SerialExchangeTest, ConfirmationSetsTheLineAndTheTimeOuts) {
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    d.CBBaudRate->setCurrentIndex(d.CBBaudRate->findText("9600"));
    d.CBByteSize->setCurrentIndex(4);
    d.CBParity->setCurrentIndex(1);
    d.CBStopBits->setCurrentIndex(0);
    ComDlg()->OKBtnClick();
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link),
              QString::fromStdString(peer.SlavePath()) + ":9600-8-Нечет-1");
    EXPECT_EQ(FmainWin->State.PortTimeouts, (ntp::SerialTimeouts{6, 3, 153, 3, 153}));
    EXPECT_EQ(FmainWin->State.PortDcb.BaudRate, 9600u);
    EXPECT_EQ(FmainWin->State.PortDcb.Parity, 1);
    EXPECT_EQ(FmainWin->State.PortDcb.EofChar, 0xFF);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_TRUE(Main().SBOpenPort->isEnabled());
    EXPECT_TRUE(Main().SBClosePort->isEnabled());
    EXPECT_FALSE(Main().CBchgPass->isEnabled());
    EXPECT_EQ(SaveAndEvaluate(Main().BMemoGate), kGatewayFrame);
}

TEST_F(SerialExchangeTest, RefusedSettingsAndBadSpeeds) {
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    // Four data bits: refused, and the handler goes on.
    d.CBByteSize->setCurrentIndex(0);
    ComDlg()->OKBtnClick();
    EXPECT_EQ(recorder.Messages(),
              QStringList{"Значения параметров недопустимые\nУстановка не произведена"});
    EXPECT_TRUE(FmainWin->PanelText(StatusPanel::Link).endsWith(":1200-4-Нет-1"));

    // A typed negative speed is taken as its unsigned value.
    recorder.Clear();
    d.CBByteSize->setCurrentIndex(4);
    d.CBBaudRate->setEditText("-5");
    ComDlg()->OKBtnClick();
    EXPECT_EQ(FmainWin->State.PortDcb.BaudRate, 4294967291u);
    EXPECT_EQ(FmainWin->State.PortTimeouts, (ntp::SerialTimeouts{2, 1, 51, 1, 51}));

    // Speed 0: "Division by zero" ends the handler before the menu is switched.
    FmainWin->SetLinkMark(ntp::Link::Serial, false);
    FmainWin->SetLinkMark(ntp::Link::Lan, true);
    recorder.Clear();
    d.CBBaudRate->setEditText("0");
    Click(d.OKBtn);
    EXPECT_EQ(recorder.Errors(), QStringList{"Division by zero."});
    EXPECT_TRUE(FmainWin->LinkMarked(ntp::Link::Lan));
    EXPECT_FALSE(FmainWin->LinkMarked(ntp::Link::Serial));

    // Not a number: nothing changes.
    recorder.Clear();
    d.CBBaudRate->setCurrentIndex(14);  // the empty item
    Click(d.OKBtn);
    EXPECT_EQ(recorder.Errors(), QStringList{"'' is not a valid integer value."});
}

TEST_F(SerialExchangeTest, APortThatCannotBeOpenedIsReported) {
    ComDlg()->FormClose();
    recorder.Clear();
    ComDlg()->ui->CBPort->setEditText("/dev/nonexistent-serial");
    ComDlg()->CBPortSelect();
    EXPECT_EQ(recorder.Messages(), QStringList{"Не удалось открыть порт /dev/nonexistent-serial"});
    EXPECT_TRUE(ComDlg()->ui->OKBtn->isEnabled());
}

}  // namespace
}  // namespace exchangetest

namespace exchangetest {
namespace {

// The operator's ways of choosing a port: picking from the list, or typing a path.
class PortChoiceTest : public FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        ComDlg()->FormClose();  // no port open
        Ui::TCOMportDlg& d = *ComDlg()->ui;
        d.CBPort->clear();
        d.CBPort->addItems({QString::fromStdString(first.SlavePath()),
                            QString::fromStdString(second.SlavePath())});
        d.CBPort->setCurrentIndex(0);
    }
    // Confirms the dialog and saves the gateway: the peer that gets the frame is the open port.
    void SaveThroughOpenPort() {
        ComDlg()->OKBtnClick();
        Click(Main().BMemoGate);
        ASSERT_TRUE(WaitForEvaluation());
    }
    testsupport::PtyClockPeer first, second;
};

TEST_F(PortChoiceTest, PickingFromTheListOpensThePickedPort) {
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    ComDlg()->show();
    d.CBPort->showPopup();
    QAbstractItemView* view = d.CBPort->view();
    ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }));
    const QRect row = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(WaitUntil([&] { return d.OKBtn->isEnabled(); }));
    testsupport::RunEventLoop(50);  // the queued close-up handler
    EXPECT_EQ(d.CBPort->currentText(), QString::fromStdString(second.SlavePath()));
    SaveThroughOpenPort();
    EXPECT_EQ(first.FrameCount(), 0u);
    EXPECT_EQ(second.FrameCount(), 1u);
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(PortChoiceTest, ShowingTheDialogAndMovingAroundOpensNothing) {
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    ComDlg()->show();
    QApplication::setActiveWindow(ComDlg());
    d.CBPort->setFocus();
    testsupport::RunEventLoop(20);
    d.CBBaudRate->setFocus();
    testsupport::RunEventLoop(20);
    EXPECT_FALSE(FmainWin->SerialPort().IsOpen());
    EXPECT_FALSE(d.OKBtn->isEnabled());
}

// Keys go where the window system sends them: to the focus widget, which for the port field is
// the combo box, not its line edit.
TEST_F(PortChoiceTest, ATypedPathIsOpenedByEnter) {
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    testsupport::PtyClockPeer unlisted;
    ComDlg()->show();  // its default button is live while it is shown
    QApplication::setActiveWindow(ComDlg());
    d.CBPort->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == d.CBPort; }));
    d.CBPort->lineEdit()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(unlisted.SlavePath()));
    ASSERT_EQ(d.CBPort->currentText(), QString::fromStdString(unlisted.SlavePath()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(d.OKBtn->isEnabled());
    EXPECT_TRUE(FmainWin->SerialPort().IsOpen());
    // Enter picked the port; it did not also confirm the dialog.
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), "Параметры порта");
    EXPECT_TRUE(FmainWin->LinkMarked(ntp::Link::Lan));
    EXPECT_TRUE(recorder.boxes.empty());
    // A second Enter, now that "Установить" is enabled, still only picks.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(FmainWin->LinkMarked(ntp::Link::Lan));
    SaveThroughOpenPort();
    EXPECT_EQ(unlisted.FrameCount(), 1u);
    EXPECT_EQ(first.FrameCount() + second.FrameCount(), 0u);
}

// With no device listed Qt shows no list; a click on the list button still counts as the list
// opened and closed: the typed (or empty) name is tried, and "Установить" is enabled all the same.
TEST_F(PortChoiceTest, WithNoDeviceListedTheListButtonTriesTheTypedName) {
    Ui::TCOMportDlg& d = *ComDlg()->ui;
    d.CBPort->clear();
    ComDlg()->show();
    QApplication::setActiveWindow(ComDlg());
    const QPoint arrow(d.CBPort->width() - 5, d.CBPort->height() / 2);
    struct Row {
        const char* typed;
        bool opens;
    } rows[] = {{"", false}, {"/dev/nonexistent-serial", false}, {nullptr, true}};
    testsupport::PtyClockPeer unlisted;
    for (const Row& row : rows) {
        const QString name =
            row.typed ? QString::fromUtf8(row.typed) : QString::fromStdString(unlisted.SlavePath());
        SCOPED_TRACE(name.toStdString());
        ComDlg()->FormClose();
        recorder.Clear();
        d.CBPort->setEditText(name);
        QTest::mouseClick(d.CBPort, Qt::LeftButton, {}, arrow);
        ASSERT_TRUE(WaitUntil([&] { return d.OKBtn->isEnabled(); }));
        EXPECT_EQ(FmainWin->SerialPort().IsOpen(), row.opens);
        EXPECT_EQ(recorder.Messages(),
                  row.opens ? QStringList{} : QStringList{"Не удалось открыть порт " + name});
    }
    SaveThroughOpenPort();
    EXPECT_EQ(unlisted.FrameCount(), 1u);
}

}  // namespace
}  // namespace exchangetest
