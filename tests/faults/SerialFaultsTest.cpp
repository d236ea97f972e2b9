// Faults on the serial link, with the real window offscreen and its real serial port on a
// pseudo-terminal: the device vanishes (the other end closes, and the device's name goes) while
// the window waits for a reply, while a write-all sends its frames, and between two exchanges.
// In each the window ends the exchange with a message, never blocks for long, changes no field,
// and a later exchange works once a port is open again, or says that none is.
//
// Covered elsewhere: the first message of a wait on a vanished device and the failed send after
// it (exchange/SerialExchangeTest AVanishedDeviceEndsTheWaitWithoutAHang), a port that cannot be
// opened, a write refused in the middle of a write-all on a scripted port (exchange/BulkTest).
#include <QRegularExpression>
#include <memory>

#include "DeviceName.h"
#include "ExchangeFixture.h"
#include "WindowFaults.h"

namespace faulttest {
namespace {

using exchangetest::Click;
using exchangetest::Panel1;
using exchangetest::WaitForEvaluation;
using testsupport::PtyClockPeer;
using testsupport::RunEventLoop;
using testsupport::WaitUntil;
using Behaviour = PtyClockPeer::Behaviour;

const QString kSendFailed = QStringLiteral("Ошибка передачи");
const QString kReceiveFailed = QStringLiteral("Ошибка приёма");

// The fields changed since start, beside the open button: when the port closes itself on the
// vanished device that button goes up, since the port is no longer open
// (ThePortButtonGoesUpWhenThePortClosedItself).
std::vector<std::string> ChangedFields(const Fields& start) {
    std::vector<std::string> changed = Changed(start, FormFields());
    std::erase(changed, "TFmainWin.SBOpenPort: checked -> unchecked");
    return changed;
}

// The serial link on a clock peer that the test may take away at any moment.
class SerialFaultsTest : public FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        ASSERT_TRUE(name->Linked());
        UseDevice(name->Path());
        recorder.Clear();
        start = FormFields();
    }
    // Opens the serial dialog anew (closing it closed the port), picks the peer's device and
    // confirms it at 1200 bit/s, as exchange/SerialExchangeTest does.
    static void UseDevice(const std::string& path) {
        ComDlg()->FormClose();
        Ui::TCOMportDlg& d = *ComDlg()->ui;
        d.CBPort->setEditText(QString::fromStdString(path));
        ComDlg()->CBPortSelect();
        d.CBBaudRate->setCurrentIndex(d.CBBaudRate->findText(QStringLiteral("1200")));
        ComDlg()->OKBtnClick();
    }
    // The line goes away at the frame with this number (1: the first frame of the next command).
    void CloseAtFrame(std::size_t n) {
        const std::size_t at = peer->FrameCount() + n;
        PtyClockPeer* p = peer.get();
        DeviceName* device = name.get();
        if (n == 1) {
            device->Remove();  // the open device does not notice its name going
            p->SetBehaviour(Behaviour::ClosePeer);
            return;
        }
        p->SetCustomAnswer([p, device, at](const testsupport::Bytes&) {
            if (p->FrameCount() + 1 == at) {
                device->Remove();
                p->SetBehaviour(Behaviour::ClosePeer);
            }
            return std::optional<testsupport::Bytes>();
        });
    }
    // After the device vanished: the operator reopens the port by the speed button and is told
    // that it cannot be opened; a save says that nothing can be sent; a new device chosen in the
    // serial dialog takes the next save.
    void ExpectTheWindowStaysUsable() {
        SCOPED_TRACE("after the device vanished");
        EXPECT_FALSE(PathExists(name->Path()));
        EXPECT_EQ(ChangedFields(start), std::vector<std::string>{});
        recorder.Clear();
        EXPECT_FALSE(FmainWin->SerialPort().IsOpen());
        EXPECT_FALSE(Main().SBOpenPort->isChecked()) << "up, so that one click opens";
        Click(Main().SBOpenPort);
        EXPECT_EQ(recorder.Messages(), QStringList{QStringLiteral("Не удалось открыть порт ") +
                                                   QString::fromStdString(name->Path())});
        recorder.Clear();
        FmainWin->Timer2.SetEnabled(false);
        Click(Main().BMemoGate);
        EXPECT_EQ(recorder.Messages(), QStringList{kSendFailed});

        PtyClockPeer replacement;
        UseDevice(replacement.SlavePath());
        recorder.Clear();
        FmainWin->Timer2.SetEnabled(false);
        Click(Main().BMemoGate);
        ASSERT_TRUE(WaitForEvaluation());
        EXPECT_EQ(replacement.FrameCount(), 1u);
        EXPECT_EQ(Panel1(), "Успешная передача: передано 17 байт");
        EXPECT_TRUE(recorder.boxes.empty());
    }

    Watchdog watchdog{kTestBound};
    std::unique_ptr<PtyClockPeer> peer = std::make_unique<PtyClockPeer>();
    std::unique_ptr<DeviceName> name = std::make_unique<DeviceName>(*peer);
    Fields start;
};

// The other end closes when the command arrives: the wait ends with the receive error (shown
// once or a few times, never without end), and the evaluation follows.
TEST_F(SerialFaultsTest, TheDeviceVanishesDuringTheWait) {
    CloseAtFrame(1);
    Click(Main().BMemoGate);
    ASSERT_TRUE(peer->Closed());
    const QStringList messages = recorder.Messages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_LE(messages.size(), links::ExchangeDriver::kMaxFailedCycles);
    EXPECT_EQ(messages.filter(kReceiveFailed).size(), messages.size())
        << messages.join('|').toStdString();
    ASSERT_TRUE(WaitForEvaluation());
    // The write went out; the port was closed when the evaluation asked after it.
    EXPECT_TRUE(Panel1() == "Ошибка передачи: передано 17 байт, принято 0 байт" ||
                Panel1() == "Ошибка передачи данных")
        << Panel1().toStdString();
    EXPECT_EQ(ChangedFields(start), std::vector<std::string>{});
    ExpectTheWindowStaysUsable();
}

// The other end closes at the fifth of the twelve frames of a write-all: every frame that
// cannot go out is reported, none waits on the line, and the write-all is evaluated once.
TEST_F(SerialFaultsTest, TheDeviceVanishesDuringTheFramesOfAWriteAll) {
    CloseAtFrame(5);
    Click(Main().BWrAll);
    ASSERT_TRUE(peer->Closed());
    EXPECT_EQ(peer->FrameCount(), 5u);
    const QStringList messages = recorder.Messages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(
        messages.filter(QRegularExpression("^(Ошибка передачи|Ошибка приёма|Нет ответа)$")).size(),
        messages.size())
        << messages.join('|').toStdString();
    // At most one for each of the twelve frames (today: one for each frame after the fifth).
    EXPECT_LE(messages.size(), 12);
    EXPECT_EQ(FmainWin->State.WriteAllActive, 0);
    ASSERT_TRUE(WaitForEvaluation());
    EXPECT_FALSE(Panel1().startsWith("Успешная")) << Panel1().toStdString();
    EXPECT_EQ(ChangedFields(start), std::vector<std::string>{});
    ExpectTheWindowStaysUsable();
}

// Between two exchanges the device goes away (the other end closes while nothing is sent): the
// next save says that it could not send, right away or once the window has noticed.
TEST_F(SerialFaultsTest, TheDeviceVanishesBetweenExchanges) {
    for (const bool noticed : {false, true}) {
        SCOPED_TRACE(noticed ? "the window had time to notice" : "the save right after");
        FmainWin->Timer2.SetEnabled(false);
        Click(Main().BMemoGate);
        ASSERT_TRUE(WaitForEvaluation());
        ASSERT_EQ(Panel1(), "Успешная передача: передано 17 байт");
        recorder.Clear();

        peer.reset();
        name->Remove();
        if (noticed) RunEventLoop(200);
        FmainWin->Timer2.SetEnabled(false);
        Click(Main().BMemoGate);
        const QStringList messages = recorder.Messages();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.front(), kSendFailed);
        EXPECT_LE(messages.size(), links::ExchangeDriver::kMaxFailedCycles);
        RunEventLoop(600);  // an evaluation, if any, runs
        EXPECT_EQ(ChangedFields(start), std::vector<std::string>{});
        ExpectTheWindowStaysUsable();

        peer = std::make_unique<PtyClockPeer>();
        name = std::make_unique<DeviceName>(*peer);
        UseDevice(name->Path());
        start = FormFields();
    }
}

// The operator left the dialog and opened the port by its button; the device goes away while
// nothing is sent, or during a save. The port closes itself, and the open button goes up with
// it, so that one click tries the device again (ExpectTheWindowStaysUsable).
TEST_F(SerialFaultsTest, ThePortButtonGoesUpWhenThePortClosedItself) {
    for (const bool duringASave : {false, true}) {
        SCOPED_TRACE(duringASave ? "during a save" : "while nothing is sent");
        ComDlg()->FormClose();                                          // "Выход"
        if (Main().SBOpenPort->isChecked()) Click(Main().SBClosePort);  // from the round before
        Click(Main().SBOpenPort);
        ASSERT_TRUE(Main().SBOpenPort->isChecked());
        ASSERT_TRUE(FmainWin->SerialPort().IsOpen());
        recorder.Clear();
        start = FormFields();
        if (duringASave) {
            CloseAtFrame(1);
            Click(Main().BMemoGate);
            ASSERT_TRUE(peer->Closed());
            RunEventLoop(600);  // the evaluation
        } else {
            peer.reset();
            name->Remove();
            EXPECT_TRUE(WaitUntil([] { return !Main().SBOpenPort->isChecked(); }));
        }
        EXPECT_FALSE(FmainWin->SerialPort().IsOpen());
        EXPECT_FALSE(Main().SBOpenPort->isChecked());
        EXPECT_FALSE(Main().SBClosePort->isChecked()) << "the operator closed nothing";
        EXPECT_EQ(Changed(start, FormFields()),
                  std::vector<std::string>{"TFmainWin.SBOpenPort: checked -> unchecked"});
        ExpectTheWindowStaysUsable();

        peer = std::make_unique<PtyClockPeer>();
        name = std::make_unique<DeviceName>(*peer);
        UseDevice(name->Path());
    }
}

}  // namespace
}  // namespace faulttest
