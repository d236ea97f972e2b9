// Read all, write all, set defaults and the password change on both links, end to end.
#include "ExchangeFixture.h"

namespace exchangetest {
namespace {

using testsupport::ClockParams;
using UdpBehaviour = testsupport::UdpClockPeer::Behaviour;

// The fields as ClockParams::Example() shows them after a read-all.
void ExpectExampleInForm(Ui::TFmainWin& m) {
    // Decoded octets keep the three digits of the record, so 10 shows as "010" and 0 as "000".
    const QStringList gate{m.Egate1->text(), m.Egate2->text(), m.Egate3->text(), m.Egate4->text()};
    EXPECT_EQ(gate, (QStringList{"010", "001", "002", "254"}));
    const QStringList mask{m.Emask1->text(), m.Emask2->text(), m.Emask3->text(), m.Emask4->text()};
    EXPECT_EQ(mask, (QStringList{"255", "255", "000", "000"}));
    const QStringList clk{m.Eclk1->text(), m.Eclk2->text(), m.Eclk3->text(), m.Eclk4->text()};
    EXPECT_EQ(clk, (QStringList{"010", "001", "002", "003"}));
    const QStringList svr{m.Esvr1->text(), m.Esvr2->text(), m.Esvr3->text(), m.Esvr4->text()};
    EXPECT_EQ(svr, (QStringList{"010", "001", "002", "001"}));
    // The correction, the zone and the two intervals show as plain numbers, while the periods
    // below keep their five digits, as in "00600".
    EXPECT_EQ(m.CBSecErr->currentText(), "-7");
    EXPECT_EQ(m.Esync->text(), "00600");
    EXPECT_EQ(m.Edcf->text(), "01200");
    EXPECT_EQ(m.CBTzone->currentText(), "+5");
    // 25509 s = 7:05:09, 81015 s = 22:30:15
    EXPECT_EQ((QList<int>{m.CSpinEHDT->value(), m.CSpinEMDT->value(), m.CSpinESDT->value()}),
              (QList<int>{7, 5, 9}));
    EXPECT_EQ((QList<int>{m.CSpinEHNT->value(), m.CSpinEMNT->value(), m.CSpinESNT->value()}),
              (QList<int>{22, 30, 15}));
    EXPECT_EQ(m.CBTimeInt->currentText(), "10");
    EXPECT_EQ(m.CBDateInt->currentText(), "3");
}

TEST_F(LanExchangeTest, ReadAllFillsTheForm) {
    peer.SetParams(ClockParams::Example());
    ConfirmLan("pw");
    // The request is the kind byte, "00", the letter A and the end byte. It carries no password
    // trailer, although one has just been confirmed.
    EXPECT_EQ(SaveAndEvaluate(Main().BRdAll), QByteArray::fromHex("A0303041FF"));
    // 107 bytes is the size of the combined write-all datagram (117) without its ten-byte trailer.
    EXPECT_EQ(Panel1(), "Успешная передача: получено 107 байт");
    ExpectExampleInForm(Main());
    EXPECT_EQ(FmainWin->State.DecodePending, 0);
    EXPECT_EQ(recorder.Messages(), QStringList{});
}

TEST_F(LanExchangeTest, AReadAllReplyArrivingDuringTheNoReplyBoxIsStillDecoded) {
    peer.SetParams(ClockParams::Example());
    peer.SetBehaviour(UdpBehaviour::LateReply);  // 700 ms: after the 500 ms evaluation
    // The box opens at about 500 ms and stays for 600, so the reply at 700 ms arrives while it is
    // still open.
    recorder.modalMs = 600;
    SaveAndEvaluate(Main().BRdAll);
    EXPECT_EQ(recorder.Messages(), QStringList{"Нет ответа"});
    // The verdict was reached before the reply came, and the late decoding fills the form without
    // changing it.
    EXPECT_EQ(Panel1(), "Ошибка передачи данных");
    ExpectExampleInForm(Main());
    EXPECT_EQ(FmainWin->State.DecodePending, 0);
}

TEST_F(LanExchangeTest, WriteAllSendsOneCombinedDatagram) {
    const QByteArray frame = SaveAndEvaluate(Main().BWrAll);
    // One head of 3 bytes, twelve records of 92 bytes in all with an end byte each (104), and the
    // ten-byte trailer make 117.
    ASSERT_EQ(frame.size(), 117);
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0xBC);
    EXPECT_EQ(frame.mid(1, 15), QByteArray("00G192168000001"));
    EXPECT_EQ(peer.DatagramCount(), 1u);
    EXPECT_EQ(Panel1(), "Успешная передача: передано 117 байт");
    EXPECT_EQ(peer.Params(), ClockParams::Defaults());
}

TEST_F(LanExchangeTest, SetDefaultsSendsFifteenBytes) {
    // With the box off the kind byte is 0xB0; the serial test below leaves it on and gets 0xBA.
    Main().CBeeSave->setChecked(false);
    // Five bytes of command and ten of trailer, here with a blank password. fromHex skips the
    // spaces in the literal.
    EXPECT_EQ(SaveAndEvaluate(Main().BSetDef),
              QByteArray::fromHex("B0303052FF 56 2020202020202020 FF"));
    EXPECT_EQ(Panel1(), "Успешная передача: получено 69 байт");
}

TEST_F(LanExchangeTest, ConfirmedPasswordChangeIsUsedFromThenOn) {
    peer.SetPassword("old");
    ConfirmLan("old");
    Main().CBchgPass->setChecked(true);
    Main().EnewPass->setText("new pw");  // the blank becomes '0'
    Main().EconfPass->setText("new pw");
    // The new password fills eight bytes, padded with blanks, while the trailer still proves the
    // old one: the change takes effect only after the clock confirms it.
    EXPECT_EQ(SaveAndEvaluate(Main().BchgPass),
              QByteArray::fromHex("BD303050") + "new0pw  " + QByteArray("\xFF\x56old     \xFF"));
    // The blank is refused once for each of the two password fields; the third text comes from the
    // clock's confirmation.
    EXPECT_EQ(
        recorder.Messages(),
        (QStringList{"Ошибка: допустимы только цифровые,\n        буквенные и знаковые символы.",
                     "Ошибка: допустимы только цифровые,\n        буквенные и знаковые символы.",
                     "Пароль успешно изменён!"}));
    EXPECT_EQ(LanDlg()->ui->Epass->text(), "");
    EXPECT_EQ(peer.Password(), std::optional<std::string>("new0pw"));
    // The dialog's field is empty by now, so the password in this trailer comes from the program's
    // state. The last ten bytes are the marker, eight characters and the end byte.
    EXPECT_EQ(SaveAndEvaluate(Main().BMemoSync).right(10), QByteArray("\x56new0pw  \xFF"));
    EXPECT_EQ(Panel1(), "Успешная передача: передано 20 байт");
}

TEST_F(LanExchangeTest, RefusedAndUnconfirmedPasswordChanges) {
    ConfirmLan("old");
    Main().CBchgPass->setChecked(true);
    Main().EnewPass->setText("abc");
    Main().EconfPass->setText("abc");

    peer.SetRefusePasswordChange(true);  // 'E' in the reply's trailer
    SaveAndEvaluate(Main().BchgPass);
    EXPECT_EQ(Panel1(), "Ошибка записи: пароль не верен!");
    EXPECT_EQ(recorder.Messages(), QStringList{"Введите действующий пароль"});

    recorder.Clear();
    peer.SetCustomAnswer([](const testsupport::Bytes& request) {
        // The answer is the request echoed with the reply's start byte. Byte 13 is the first of
        // the trailer, after 4 bytes of head, 8 of password and the end byte; the request has 'V'
        // (0x56) there.
        testsupport::Bytes answer = request;
        answer[0] = 0xA0;
        answer[13] = 'N';  // neither confirmed nor refused
        return std::optional<testsupport::Bytes>(answer);
    });
    SaveAndEvaluate(Main().BchgPass);
    // The echo has the full 23 bytes, so the panel reports success; the failed change shows only
    // in the message and in the password kept below.
    EXPECT_EQ(Panel1(), "Успешная передача: передано 23 байт");
    EXPECT_EQ(recorder.Messages(), QStringList{"Ошибка: изменить пароль не удалось!"});
    EXPECT_EQ(ntp::PasswordText(FmainWin->State.CurPassword), "old");
}

TEST_F(LanExchangeTest, PasswordChangeRefusalsSendNothing) {
    // No LAN dialog is confirmed here, so the test enables the box itself and writes the current
    // password straight into the state.
    Main().CBchgPass->setEnabled(true);
    Main().CBchgPass->setChecked(true);
    // Each row trips one check: no current password, no new one, no confirmation, and a
    // confirmation that differs only in case, which shows that the comparison is case-sensitive.
    struct Row {
        const char* current;
        const char* newPassword;
        const char* confirmation;
        QStringList messages;
    } rows[] = {
        {"", "a", "a", {"Ошибка: введите действующий пароль!"}},
        {"old", "", "a", {"Введите новый пароль!"}},
        {"old", "a", "", {"Ошибка: подтвердите новый пароль!"}},
        {"old", "abc", "ABC", {"Ошибка: пароли не совпадают!"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.newPassword);
        recorder.Clear();
        ntp::SetPassword(FmainWin->State.CurPassword, row.current);
        Main().EnewPass->setText(row.newPassword);
        Main().EconfPass->setText(row.confirmation);
        Click(Main().BchgPass);
        EXPECT_EQ(recorder.Messages(), row.messages);
    }
    // A datagram sent by mistake would need a moment to reach the peer, so the count is read after
    // a short run of the event loop.
    testsupport::RunEventLoop(50);
    EXPECT_EQ(peer.DatagramCount(), 0u);
}

// A read-all that gets no reply leaves its decoding pending only until the next command is
// built: that command carries its password trailer, and its echo is judged as its own reply,
// not decoded into the form.
TEST_F(LanExchangeTest, AnUnansweredReadAllDoesNotTakeOverTheNextCommand) {
    peer.SetBehaviour(UdpBehaviour::Silent);
    SaveAndEvaluate(Main().BRdAll);
    EXPECT_EQ(recorder.Messages(), QStringList{"Нет ответа"});
    // The two flags part here: the exchange itself is over, but its decoding still waits for a
    // reply until the next command is built.
    EXPECT_EQ(FmainWin->State.DecodePending, 1);
    EXPECT_EQ(FmainWin->State.ReadAllActive, 0);

    peer.SetBehaviour(UdpBehaviour::Normal);
    recorder.Clear();
    // Neither value is the form's default, so the checks at the end would show it if the echo were
    // decoded over them.
    Main().Egate1->setText("10");
    Main().Esync->setText("7200");
    // "10" is padded to "010" on its way out, while the field keeps what was typed. The 'V' is the
    // trailer's marker 0x56.
    EXPECT_EQ(SaveAndEvaluate(Main().BMemoGate),
              QByteArray::fromHex("BA303047") + "010168000001\xFF" + "V        \xFF");
    EXPECT_EQ(FmainWin->State.DecodePending, 0);
    EXPECT_EQ(Panel1(), "Успешная передача: передано 27 байт");
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(Main().Egate1->text(), "10");
    EXPECT_EQ(Main().Esync->text(), "7200");
}

TEST_F(LanExchangeTest, AValueTheConversionRefusesEndsTheDecodingThere) {
    ClockParams params = ClockParams::Example();
    params.secondCorrection = "+5y";
    peer.SetParams(params);
    // SaveAndEvaluate would wait for Timer2, which this evaluation does not arm, so the test
    // clicks and waits for the error instead.
    Click(Main().BRdAll);
    // The evaluation ends at the error, before Timer2 is armed.
    ASSERT_TRUE(WaitUntil([&] { return !recorder.Errors().isEmpty(); }));
    EXPECT_EQ(recorder.Errors(), QStringList{"'+5y' is not a valid integer value."});
    EXPECT_EQ(Main().Egate4->text(), "254");  // decoded before the error
    // 3600 is the form's default. The correction is decoded before the sync period, so the error
    // leaves this field untouched.
    EXPECT_EQ(Main().Esync->text(), "3600");  // not reached
    // The error leaves the evaluation before it clears its flags, so both still stand. The panel
    // text checked below was set before the decoding began.
    EXPECT_EQ(FmainWin->State.DecodePending, 1);
    EXPECT_EQ(FmainWin->State.ReplyFlag, 1);
    EXPECT_FALSE(FmainWin->Timer2.Enabled());
    EXPECT_EQ(Panel1(), "Успешная передача: получено 107 байт");
}

TEST_F(LanExchangeTest, DecodedPeriodsPassThroughTheirClamps) {
    ClockParams params = ClockParams::Example();
    params.syncPeriod = "99999";
    params.dcfTimeout = "00059";
    peer.SetParams(params);
    SaveAndEvaluate(Main().BRdAll);
    // 99999 is cut to the upper limit and 59 raised to the lower one. A clamped value is written
    // as a plain number, "60" and not "00060".
    EXPECT_EQ(Main().Esync->text(), "43200");
    EXPECT_EQ(Main().Edcf->text(), "60");
    EXPECT_EQ(Main().CBDateInt->currentText(), "3");  // decoding went on after the clamps
}

TEST_F(SerialExchangeTest, ReadAllFillsTheForm) {
    peer.SetParams(ClockParams::Example());
    EXPECT_EQ(SaveAndEvaluate(Main().BRdAll), QByteArray::fromHex("A0303041FF"));
    // 140 bytes equals the twelve separate serial frames of a write-all, against 107 for the
    // single datagram on the LAN.
    EXPECT_EQ(Panel1(), "Успешная передача: получено 140 байт");
    ExpectExampleInForm(Main());
}

TEST_F(SerialExchangeTest, WriteAllSendsTwelveFramesAndAwaitsOnce) {
    Click(Main().BWrAll);
    ASSERT_TRUE(WaitUntil([&] { return peer.FrameCount() == 12; }));
    // 140 bytes in all less the last frame's 8 gives 132.
    EXPECT_EQ(FmainWin->State.SentTotal, 132u);  // the twelfth is counted by the evaluation
    ASSERT_TRUE(WaitForEvaluation());
    EXPECT_EQ(FmainWin->State.SentTotal, 140u);
    EXPECT_EQ(FmainWin->State.WriteAllLeft, 0u);
    std::vector<int> sizes;
    std::string letters;
    for (const auto& f : peer.Frames()) {
        sizes.push_back(static_cast<int>(f.size()));
        // Byte 3 follows the kind byte and "00" and names the record, so the string shows the
        // order of sending.
        letters += static_cast<char>(f[3]);
    }
    // A serial frame has 4 bytes around its record and no trailer: a letter with twelve digits
    // makes 17, with five digits 10, with three characters 8.
    EXPECT_EQ(sizes, (std::vector<int>{17, 17, 17, 17, 8, 10, 10, 8, 10, 10, 8, 8}));
    EXPECT_EQ(letters, "GMCSTNDZHLXY");
    EXPECT_EQ(Panel1(), "Успешная передача: передано 140 байт");
}

TEST_F(SerialExchangeTest, SetDefaultsSendsFiveBytes) {
    // The same command as on the LAN without the password trailer, which leaves 5 of the 15 bytes.
    EXPECT_EQ(SaveAndEvaluate(Main().BSetDef), QByteArray::fromHex("BA303052FF"));
    EXPECT_EQ(Panel1(), "Успешная передача: получено 68 байт");
}

}  // namespace
}  // namespace exchangetest

namespace exchangetest {
namespace {

// The serial link on a scripted port.
class ScriptedSerialWriteAllTest : public TransportDoubleTest {
  protected:
    void SetUp() override {
        TransportDoubleTest::SetUp();
        // The marks belong to the main window, which the base SetUp creates, so they can be set
        // only after it.
        FmainWin->SetLinkMark(ntp::Link::Lan, false);
        FmainWin->SetLinkMark(ntp::Link::Serial, true);
    }
};

TEST_F(ScriptedSerialWriteAllTest, AWriteRefusedMidwayReportsOnceAndTheRestGoOutOneByOne) {
    using Wait = links::SerialTransport::WaitResult;
    port->refuseWriteNumber = 3;
    // One three-byte reply for each frame after the refused third: 12 - 3 = 9.
    for (int i = 0; i < 9; ++i)
        port->script.push_back({Wait::DataArrived, QByteArray("\xA0\x31\xFF")});
    Click(Main().BWrAll);
    EXPECT_EQ(recorder.Messages(), QStringList{"Ошибка передачи"});
    // The refused write is recorded too, so the refusal drops one frame but not the nine behind
    // it.
    ASSERT_EQ(port->writes.size(), 12u);
    EXPECT_EQ(port->waits, 9);  // the fourth to twelfth, each awaited on its own
    EXPECT_EQ(FmainWin->State.WriteAllActive, 0);
    EXPECT_EQ(FmainWin->State.SentTotal, 34u);  // the two frames before the refusal
    // Both counts stop at the refusal: two frames of 17 bytes went out, which leaves 10 of the 12.
    EXPECT_EQ(FmainWin->State.WriteAllLeft, 10u);
    ASSERT_TRUE(WaitForEvaluation());
    // Judged as a single save of the last frame (Y, 8 bytes) against the 3-byte reply.
    EXPECT_EQ(Panel1(), "Ошибка передачи: передано 8 байт, принято 3 байт");
}

TEST_F(ScriptedSerialWriteAllTest, AFieldNoFrameCanCarryStopsTheWriteAllBeforeAnythingIsSent) {
    // The zone's frame is the eighth of twelve, yet nothing is written: the fields are checked
    // before the first frame goes out.
    Main().CBTzone->setEditText("");
    Click(Main().BWrAll);
    ASSERT_EQ(recorder.Errors().size(), 1);
    EXPECT_TRUE(recorder.Errors().front().startsWith("Поле «Часовой пояс, ч»"));
    EXPECT_TRUE(port->writes.empty());
    EXPECT_EQ(FmainWin->State.WriteAllActive, 0);
}

}  // namespace
}  // namespace exchangetest
