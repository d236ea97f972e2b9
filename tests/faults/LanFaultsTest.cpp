// Faults on the LAN link, with the real window offscreen, its real UDP socket on port 6869 and a
// clock peer on 127.0.0.1: datagrams from other loopback addresses during an exchange, datagrams
// of no bytes and of more than the window takes, a reply that comes twice, a reply that comes
// after the evaluation. In each the window ends the exchange with the status text and message it
// shows for the clock's answer (or for no answer), changes no field that the exchange does not
// change, and answers the next exchange.
//
// Covered elsewhere: a reply from another address, a late reply, an empty and a 1024-byte
// datagram instead of the reply (exchange/LanExchangeTest ClockMisbehaviours and
// OversizedDatagramShowsTheBufferTextAndCountsAsNoAnswer), a read-all reply during the no-reply
// box (exchange/BulkTest), and a second copy of the window on port 6869
// (exchange/LanExchangeTest ASecondCopyFindsPort6869TakenSaysSoOnceAndStealsNoReplies).
#include "DatagramSender.h"
#include "ExchangeFixture.h"
#include "WindowFaults.h"

namespace faulttest {
namespace {

using exchangetest::Click;
using exchangetest::Panel1;
using exchangetest::WaitForEvaluation;
using testsupport::ClockParams;
using testsupport::RunEventLoop;
using testsupport::WaitUntil;
using Behaviour = testsupport::UdpClockPeer::Behaviour;

constexpr std::uint16_t kWindowPort = links::ExchangeDriver::kLocalUdpPort;
const std::vector<std::string> kOtherAddresses = {"127.0.0.2", "127.0.0.3", "127.0.0.4",
                                                  "127.0.0.9"};

const QString kGatewaySaved = QStringLiteral("Успешная передача: передано 27 байт");
const QString kReadAllTaken = QStringLiteral("Успешная передача: получено 107 байт");
const QString kNoAnswerPanel = QStringLiteral("Ошибка передачи данных");
const QString kBufferTooSmall =
    QStringLiteral("Ошибка передачи: буфер слишком мал для принятого сообщения");

Bytes Filled(std::size_t n, std::uint8_t byte) {
    return Bytes(n, byte);
}

// What the clock would answer to the gateway save of the form at start, with its password mark
// 'E' (wrong password): taken from the clock's address, it would end the exchange in an error.
Bytes WrongPasswordEchoOfTheGateway() {
    return testsupport::ToBytes(
        "\xA0"
        "00G192168000001\xFF"
        "E        \xFF");
}

// ClockParams::Example() with three values changed (those that ExpectFormShows looks at): what
// read-all replies from elsewhere carry.
ClockParams Strangers() {
    ClockParams p = ClockParams::Example();
    p.gateway = "172016000009";
    p.syncPeriod = "00120";
    p.timeZone = "-3";
    return p;
}

class LanFaultsTest : public exchangetest::LanExchangeTest {
  protected:
    // Clicks, waits for the peer to get the command and for the evaluation.
    void ClickAndEvaluate(QAbstractButton* button) {
        const std::size_t before = peer.DatagramCount();
        FmainWin->Timer2.SetEnabled(false);
        Click(button);
        EXPECT_TRUE(WaitUntil([&] { return peer.DatagramCount() > before; }));
        EXPECT_TRUE(WaitForEvaluation());
    }
    // The window still answers: a save of the gateway with the clock behaving.
    void ExpectAnotherSaveWorks() {
        SCOPED_TRACE("the save after the fault");
        peer.SetBehaviour(Behaviour::Normal);
        peer.SetCustomAnswer(nullptr);
        recorder.Clear();
        const Fields before = FormFields();
        ClickAndEvaluate(Main().BMemoGate);
        EXPECT_EQ(Panel1(), kGatewaySaved);
        EXPECT_TRUE(recorder.boxes.empty());
        EXPECT_EQ(Changed(before, FormFields()), std::vector<std::string>{});
    }
    void ExpectFormShows(const ClockParams& p) {
        EXPECT_EQ(Main().Egate1->text().toStdString() + Main().Egate2->text().toStdString() +
                      Main().Egate3->text().toStdString() + Main().Egate4->text().toStdString(),
                  p.gateway);
        EXPECT_EQ(Main().Esync->text().toInt(), std::stoi(p.syncPeriod));
        EXPECT_EQ(Main().CBTzone->currentText().toInt(), std::stoi(p.timeZone));
    }

    Watchdog watchdog{kTestBound};
};

// Replies, wrong-password echoes, empty and oversized datagrams from four other loopback
// addresses, a thousand or more for each exchange: none is taken,
// none shows, and the clock's own reply is.
TEST_F(LanFaultsTest, AFloodFromOtherLoopbackAddressesIsIgnored) {
    const std::vector<Bytes> flood = {WrongPasswordEchoOfTheGateway(),
                                      testsupport::BuildLanReadAllReply(Strangers()), Bytes{},
                                      Filled(1500, 0xA0),
                                      testsupport::ToBytes("\xA0"
                                                           "00G\xFF")};
    peer.SetParams(ClockParams::Example());
    struct Row {
        const char* name;
        QAbstractButton* button;
        QString panel;
    } rows[] = {
        {"read all", Main().BRdAll, kReadAllTaken},
        {"save", Main().BMemoGate, kGatewaySaved},
        {"write all", Main().BWrAll, QStringLiteral("Успешная передача: передано 117 байт")}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorder.Clear();
        const Fields before = FormFields();
        // 2000 a second: the socket's buffer holds what comes while the window is busy for a
        // moment (a loaded machine, the sanitizers), so that no reply is lost to the flood.
        DatagramFlood sender(kOtherAddresses, kWindowPort, flood, 20000,
                             std::chrono::microseconds(500));
        sender.Start();
        ASSERT_TRUE(WaitUntil([&] { return sender.Sent() >= 100; }));
        ClickAndEvaluate(row.button);
        EXPECT_TRUE(sender.Running()) << "the flood ended before the evaluation";
        sender.Stop();
        EXPECT_EQ(Panel1(), row.panel);
        EXPECT_TRUE(recorder.boxes.empty()) << recorder.boxes.front().text.toStdString();
        RunEventLoop(50);  // what is still queued
        EXPECT_EQ(Panel1(), row.panel);
        if (row.button == Main().BRdAll) {
            ExpectFormShows(ClockParams::Example());
        } else {
            EXPECT_EQ(Changed(before, FormFields()), std::vector<std::string>{});
        }
    }
    ExpectAnotherSaveWorks();
}

// Datagrams that come as fast as the system carries them, more than the window can take in the
// meantime: the window still runs its evaluation while they come, and says what became of the
// exchange (its reply may be among those the system dropped).
TEST_F(LanFaultsTest, AFloodFasterThanTheWindowReadsStillLetsTheEvaluationRun) {
    DatagramFlood sender(kOtherAddresses, kWindowPort, {WrongPasswordEchoOfTheGateway()}, 1000000,
                         std::chrono::microseconds(0));
    sender.Start();
    ASSERT_TRUE(WaitUntil([&] { return sender.Sent() >= 1000; }));
    const Fields before = FormFields();
    Click(Main().BMemoGate);
    EXPECT_TRUE(WaitForEvaluation(5000));
    const bool stillFlooding = sender.Running();
    sender.Stop();
    EXPECT_TRUE(stillFlooding) << "the flood (" << sender.Sent()
                               << " datagrams) ended before the evaluation";
    EXPECT_TRUE(Panel1() == kGatewaySaved || Panel1() == kNoAnswerPanel) << Panel1().toStdString();
    EXPECT_EQ(recorder.Messages(),
              Panel1() == kGatewaySaved ? QStringList{} : QStringList{"Нет ответа"});
    EXPECT_EQ(Changed(before, FormFields()), std::vector<std::string>{});
    RunEventLoop(50);
    ExpectAnotherSaveWorks();
}

// Datagrams from the clock's address (another port: the window takes answers by address) before
// or after the clock's reply: one of no bytes, and one larger than the window's buffer, up to
// the largest a datagram can be.
TEST_F(LanFaultsTest, EmptyAndOversizedDatagramsAroundTheReply) {
    DatagramSender stray(peer.Address());
    const Bytes largest = Filled(65507, 0xA0);
    struct Row {
        const char* name;
        Bytes datagram;
        bool beforeTheReply;
        bool reply;  // whether the clock answers
        QString panel;
        QStringList messages;
    } rows[] = {
        {"the largest datagram alone", largest, true, false, kNoAnswerPanel, {"Нет ответа"}},
        {"the largest datagram, then the reply", largest, true, true, kGatewaySaved, {}},
        {"the reply, then the largest datagram", largest, false, true, kGatewaySaved, {}},
        {"1024 bytes, then the reply", Filled(1024, 0x30), true, true, kGatewaySaved, {}},
        {"an empty datagram, then the reply", Bytes{}, true, true, kGatewaySaved, {}},
        {"the reply, then an empty datagram", Bytes{}, false, true, kGatewaySaved, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorder.Clear();
        const Fields before = FormFields();
        peer.SetBehaviour(row.reply ? Behaviour::Normal : Behaviour::Silent);
        if (row.beforeTheReply) {
            peer.SetCustomAnswer([&](const Bytes&) {
                EXPECT_TRUE(stray.Send(kWindowPort, row.datagram));
                return std::optional<Bytes>();
            });
        } else {
            peer.SetCustomAnswer(nullptr);
        }
        const std::size_t sent = peer.DatagramCount();
        FmainWin->Timer2.SetEnabled(false);
        Click(Main().BMemoGate);
        ASSERT_TRUE(WaitUntil([&] { return peer.DatagramCount() > sent; }));
        if (!row.reply) {
            // Seen as too large, not cut down to what the buffer holds.
            EXPECT_TRUE(WaitUntil([] { return Panel1() == kBufferTooSmall; }));
        }
        if (!row.beforeTheReply) {
            ASSERT_TRUE(WaitUntil([] { return FmainWin->State.ReplyFlag != 0; }));
            EXPECT_TRUE(stray.Send(kWindowPort, row.datagram));
        }
        ASSERT_TRUE(WaitForEvaluation());
        EXPECT_EQ(Panel1(), row.panel);
        EXPECT_EQ(recorder.Messages(), row.messages);
        EXPECT_EQ(Changed(before, FormFields()), std::vector<std::string>{});
    }
    ExpectAnotherSaveWorks();
}

// Every reply twice, as a network may deliver it: the exchange ends as with one reply.
TEST_F(LanFaultsTest, AReplyTwiceCountsOnce) {
    peer.SetParams(ClockParams::Example());
    struct Row {
        const char* name;
        QAbstractButton* button;
        QString panel;
    } rows[] = {
        {"read all", Main().BRdAll, kReadAllTaken},
        {"save", Main().BMemoSync, QStringLiteral("Успешная передача: передано 20 байт")},
        {"write all", Main().BWrAll, QStringLiteral("Успешная передача: передано 117 байт")},
        {"set defaults", Main().BSetDef, QStringLiteral("Успешная передача: получено 69 байт")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const Behaviour behaviour : {Behaviour::Normal, Behaviour::TwoDatagrams}) {
            SCOPED_TRACE(behaviour == Behaviour::Normal ? "once" : "twice");
            peer.SetBehaviour(behaviour);
            recorder.Clear();
            ClickAndEvaluate(row.button);
            EXPECT_EQ(Panel1(), row.panel);
            EXPECT_TRUE(recorder.boxes.empty());
            RunEventLoop(30);
        }
    }
    ExpectFormShows(ClockParams::Example());  // read once, decoded once

    // A password change confirmed twice: confirmed once, and the new password is used.
    peer.SetPassword("old");
    ConfirmLan("old");
    recorder.Clear();
    peer.SetBehaviour(Behaviour::TwoDatagrams);
    Main().CBchgPass->setChecked(true);
    Main().EnewPass->setText("new1");
    Main().EconfPass->setText("new1");
    ClickAndEvaluate(Main().BchgPass);
    EXPECT_EQ(recorder.Messages(), QStringList{"Пароль успешно изменён!"});
    EXPECT_EQ(peer.Password(), std::optional<std::string>("new1"));
    peer.SetBehaviour(Behaviour::Normal);
    recorder.Clear();
    ClickAndEvaluate(Main().BMemoGate);
    EXPECT_EQ(Panel1(), kGatewaySaved);
    EXPECT_TRUE(recorder.boxes.empty());
}

// A reply that comes after the evaluation said "Нет ответа" (the box closed at once): it shows
// nothing, changes no field (a late read-all reply is not decoded into the form), and the next
// exchange is judged on its own reply.
TEST_F(LanFaultsTest, AReplyAfterTheEvaluationChangesNothing) {
    peer.SetParams(Strangers());
    peer.SetLateReplyMs(800);
    for (QAbstractButton* button : {Main().BRdAll, Main().BMemoGate}) {
        SCOPED_TRACE(button->objectName().toStdString());
        peer.SetBehaviour(Behaviour::LateReply);
        recorder.Clear();
        const Fields before = FormFields();
        ClickAndEvaluate(button);
        EXPECT_EQ(Panel1(), kNoAnswerPanel);
        EXPECT_EQ(recorder.Messages(), QStringList{"Нет ответа"});
        // The late reply arrives and is handled.
        ASSERT_TRUE(WaitUntil([] { return FmainWin->State.ReplyFlag != 0; }, 2000));
        RunEventLoop(50);
        EXPECT_EQ(Panel1(), kNoAnswerPanel);
        EXPECT_EQ(recorder.Messages(), QStringList{"Нет ответа"});
        EXPECT_EQ(Changed(before, FormFields()), std::vector<std::string>{});
        ExpectAnotherSaveWorks();
    }
}

}  // namespace
}  // namespace faulttest
