// Single saves over the LAN link, end to end: the real window offscreen, the real UDP socket, and
// a clock peer on 127.0.0.1 that the test starts.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "ExchangeFixture.h"
#include "protocol/Password.h"

namespace exchangetest {
namespace {

using Behaviour = testsupport::UdpClockPeer::Behaviour;
using Kind = testsupport::MessageRecorder::Kind;

// Builds the ten bytes that end a LAN command: the marker, the password padded with blanks to
// eight, and the end byte. "pw" gives the marker, p, w, six blanks and 0xFF. A password of more
// than eight characters would not be cut here.
QByteArray Trailer(const QByteArray& password = QByteArray()) {
    return QByteArray("\x56") + password.leftJustified(8, ' ') + QByteArray("\xFF");
}
// kind byte, "00", the letter with its payload, the end byte, and the LAN trailer.
QByteArray Datagram(unsigned char kind, const char* record, const QByteArray& password = {}) {
    // For 0xBB and "N03600" this gives 3 + 6 + 1 bytes and the trailer's 10, so 20; an address
    // record of 13 characters gives 27.
    return QByteArray(1, static_cast<char>(kind)) + "00" + record + QByteArray("\xFF") +
           Trailer(password);
}

// A save button and the frame it has to produce. When CBeeSave is off, the test uses 0xB0 in place
// of kind for every row.
struct SaveRow {
    const char* button;
    const char* record;  // letter and payload from the form's defaults
    unsigned char kind;  // with CBeeSave checked
};
// Numbers are padded to a fixed width: three digits for an octet, five for a period or a time of
// day in seconds, so 8:00:00 is 28800 and 19:00:00 is 68400. The four address records use kind
// 0xBA, the others 0xBB. The C row holds the loopback address that the test enters, not the form's
// default.
const SaveRow kSaves[] = {
    {"BMemoGate", "G192168000001", 0xBA}, {"BMemoMask", "M255255255000", 0xBA},
    {"BMemoClk", "C127000000001", 0xBA},  {"BMemoSvr", "S051145123029", 0xBA},
    {"BMemoCor", "T+00", 0xBB},           {"BMemoSync", "N03600", 0xBB},
    {"BMemoDCF", "D43200", 0xBB},         {"BMemoTZ", "Z+00", 0xBB},
    {"BMemoTday", "H28800", 0xBB},        {"BMemoTnight", "L68400", 0xBB},
    {"BMemoItime", "X025", 0xBB},         {"BMemoIdate", "Y005", 0xBB},
};

// The names in kSaves must match the object names in the form: findChild returns null for an
// unknown name, and the callers click the result without a check.
QAbstractButton* Button(const char* name) {
    return FmainWin->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

TEST_F(LanExchangeTest, EverySaveButtonSendsItsExactFrameAndReportsTheEcho) {
    // The clock's own address stays on loopback: saving it moves the LAN link there.
    Main().Eclk1->setText("127");
    // A single "0" is enough here; the frame still carries "000", as the C row expects.
    Main().Eclk2->setText("0");
    Main().Eclk3->setText("0");
    Main().Eclk4->setText("1");
    for (const bool nonVolatile : {true, false}) {
        Main().CBeeSave->setChecked(nonVolatile);
        for (const SaveRow& row : kSaves) {
            SCOPED_TRACE(std::string(row.button) + (nonVolatile ? " non-volatile" : " volatile"));
            // A volatile save changes the kind byte alone; the record and the trailer stay the
            // same.
            const QByteArray expected = Datagram(nonVolatile ? row.kind : 0xB0, row.record);
            // Compared as hex text, so that a failure shows the differing bytes readably.
            EXPECT_EQ(SaveAndEvaluate(Button(row.button)).toHex(' '), expected.toHex(' '));
            EXPECT_EQ(Panel1(),
                      QStringLiteral("Успешная передача: передано %1 байт").arg(expected.size()));
        }
    }
    EXPECT_TRUE(recorder.boxes.empty());
    // The C row has moved the link to the address it saved, which is why that address had to be
    // the peer's own.
    EXPECT_EQ(LanDlg()->ui->Eaddr->text(), "127.0.0.1");
}

TEST_F(LanExchangeTest, TheConfirmedPasswordTravelsInTheTrailer) {
    ConfirmLan("s3cr3t!");
    peer.SetPassword("s3cr3t!");
    // Seven characters leave one blank of padding in the trailer. The peer expects the same
    // password, so the save is accepted.
    EXPECT_EQ(SaveAndEvaluate(Main().BMemoSync), Datagram(0xBB, "N03600", "s3cr3t!"));
    EXPECT_EQ(Panel1(), "Успешная передача: передано 20 байт");
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link),
              QStringLiteral("IP-адрес:127.0.0.1 порт:%1").arg(peer.Port()));
}

TEST_F(LanExchangeTest, WrongPasswordIsReportedWithItsMessage) {
    // No password is confirmed in the dialog, so the trailer carries blanks and the peer refuses
    // the save.
    peer.SetPassword("other");
    SaveAndEvaluate(Main().BMemoGate);
    EXPECT_EQ(Panel1(), "Ошибка записи: пароль не верен!");
    EXPECT_EQ(recorder.Messages(), QStringList{"Введите действующий пароль"});
}

TEST_F(LanExchangeTest, ClockMisbehaviours) {
    // A silent clock, a foreign sender, a late reply and an empty datagram all end as "no answer"
    // with a box. A short reply is reported in the panel alone, and a full reply that follows a
    // short one makes the exchange succeed.
    struct Row {
        const char* name;
        Behaviour behaviour;
        const char* panel;
        QStringList messages;
    } rows[] = {
        {"silent", Behaviour::Silent, "Ошибка передачи данных", {"Нет ответа"}},
        {"short reply",
         Behaviour::ShortReply,
         "Ошибка передачи: передано 27 байт, принято 24 байт",
         {}},
        {"from another address",
         Behaviour::FromOtherAddress,
         "Ошибка передачи данных",
         {"Нет ответа"}},
        {"late reply", Behaviour::LateReply, "Ошибка передачи данных", {"Нет ответа"}},
        {"no start byte", Behaviour::NoStartByte, "Ошибка приёма: нет данных", {"Ошибка приёма"}},
        {"short then full", Behaviour::ShortThenFull, "Успешная передача: передано 27 байт", {}},
        {"empty datagram", Behaviour::EmptyDatagram, "Ошибка передачи данных", {"Нет ответа"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorder.Clear();
        peer.SetBehaviour(row.behaviour);
        SaveAndEvaluate(Main().BMemoGate);
        EXPECT_EQ(Panel1(), QString::fromUtf8(row.panel));
        EXPECT_EQ(recorder.Messages(), row.messages);
        // The late reply comes about 700 ms after the request, but the evaluation runs at 500.
        // Waiting another 400 ms lets it arrive here, where it would otherwise be taken for the
        // reply to the next row.
        testsupport::RunEventLoop(row.behaviour == Behaviour::LateReply ? 400 : 0);
    }
}

TEST_F(LanExchangeTest, OversizedDatagramShowsTheBufferTextAndCountsAsNoAnswer) {
    peer.SetBehaviour(Behaviour::Oversized);
    // A plain click, because the buffer text stands only until the evaluation replaces it;
    // SaveAndEvaluate would return too late to see it.
    Click(Main().BMemoGate);
    EXPECT_TRUE(WaitUntil(
        [] { return Panel1() == "Ошибка передачи: буфер слишком мал для принятого сообщения"; }));
    // The oversized datagram is not marked as a reply, so the evaluation below goes the way of a
    // silent clock.
    EXPECT_EQ(FmainWin->State.ReplyFlag, 0);
    ASSERT_TRUE(WaitForEvaluation());
    EXPECT_EQ(Panel1(), "Ошибка передачи данных");
    EXPECT_EQ(recorder.Messages(), QStringList{"Нет ответа"});

    // One byte less is taken.
    recorder.Clear();
    peer.SetOversizedLength(1023);
    Click(Main().BMemoGate);
    ASSERT_TRUE(WaitForEvaluation());
    EXPECT_EQ(Panel1(),
              "Ошибка передачи: передано 27 байт, принято 122 байт");  // bytes 0 to 121 scanned
}

TEST_F(LanExchangeTest, StatusLineReturnsToIdleTwoSecondsAfterTheEvaluation) {
    SaveAndEvaluate(Main().BMemoGate);
    EXPECT_EQ(Panel1(), "Успешная передача: передано 27 байт");
    // Timer2 was armed as the save returned. After 1700 ms its two seconds are not over, so the
    // result must still stand; the wait below extends to 2700 ms at most.
    testsupport::RunEventLoop(1700);
    EXPECT_EQ(Panel1(), "Успешная передача: передано 27 байт");
    EXPECT_TRUE(WaitUntil([] { return Panel1() == "Ожидание"; }, 1000));
}

TEST_F(LanExchangeTest, BadPortTextIsShownAndNothingIsSent) {
    // The first text has a letter o in place of a zero and is no number; the second is a number
    // above 65535.
    for (const char* text : {"8o", "70000"}) {
        SCOPED_TRACE(text);
        recorder.Clear();
        LanDlg()->ui->Eport->setText(QString::fromLatin1(text));
        Click(Main().BMemoGate);
        // Time for a datagram or a started Timer1 to show itself before the checks.
        testsupport::RunEventLoop(100);
        ASSERT_EQ(recorder.Errors().size(), 1);
        EXPECT_FALSE(FmainWin->Timer1.Enabled());
    }
    // The recorder is cleared on each pass, so the error left here belongs to the last text,
    // 70000.
    EXPECT_EQ(recorder.Errors().front(),
              "Недопустимый номер порта 70000: допустимы значения от 1 до 65535.");
    EXPECT_EQ(peer.DatagramCount(), 0u);
}

// A sign alone, typed as the operator types it, goes out padded: "+" as +00, "-" as -00.
TEST_F(LanExchangeTest, ASignAloneIsSentAsTheSignWithTwoZeros) {
    // Keyboard focus can be given only in an active window, and the keys below go to the widget
    // that has it.
    ASSERT_TRUE(ActivateMain());
    const struct {
        QComboBox* field;
        QAbstractButton* save;
        const char* typed;
        const char* record;
    } rows[] = {{Main().CBTzone, Main().BMemoTZ, "-", "Z-00"},
                {Main().CBSecErr, Main().BMemoCor, "+", "T+00"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        row.field->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == row.field; }));
        // With the old text selected, the typed sign replaces it instead of being added to it.
        row.field->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(row.typed));
        // The field has to keep the lone sign, so the two zeros in the frame can only come from
        // the sending side.
        ASSERT_EQ(row.field->currentText(), QString::fromLatin1(row.typed));
        const QByteArray sent = SaveAndEvaluate(row.save);
        // Four bytes after the kind byte and "00": the letter, the sign and two digits.
        EXPECT_EQ(sent.mid(3, 4), QByteArray(row.record));
        EXPECT_TRUE(recorder.Errors().isEmpty());
    }
}

// A second copy of the window while the first holds port 6869: it says so once, sends from a
// port of its own, and each copy gets its own replies.
TEST_F(LanExchangeTest, ASecondCopyFindsPort6869TakenSaysSoOnceAndStealsNoReplies) {
    SaveAndEvaluate(Main().BMemoGate);  // the first copy holds port 6869
    ASSERT_EQ(peer.Datagrams().back().port, links::ExchangeDriver::kLocalUdpPort);

    TFmainWin second;
    second.LanPortDialog().SetHostText(QString::fromStdString(peer.Address()));
    second.LanPortDialog().SetPortText(QString::number(peer.Port()));
    // SaveAndEvaluate watches the timers of FmainWin, the first window, so the second needs the
    // same steps on its own timers.
    const auto saveThroughSecond = [&] {
        const std::size_t before = peer.DatagramCount();
        // Timer2 may still run from the previous save. Switched off first, it can be on again only
        // because this save was evaluated.
        second.Timer2.SetEnabled(false);
        second.ui->BMemoGate->click();
        EXPECT_TRUE(WaitUntil([&] { return peer.DatagramCount() > before; }));
        EXPECT_TRUE(WaitUntil([&] { return !second.Timer1.Enabled() && second.Timer2.Enabled(); }));
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        recorder.Clear();
        saveThroughSecond();
        EXPECT_NE(peer.Datagrams().back().port, links::ExchangeDriver::kLocalUdpPort);
        EXPECT_EQ(second.PanelText(StatusPanel::Exchange), "Успешная передача: передано 27 байт");
        // Said once per run, before the first send from the other port.
        EXPECT_EQ(recorder.Messages(),
                  i == 0 ? QStringList{links::ExchangeDriver::kLocalPortTakenText} : QStringList{});
    }
    // Unanswered: the message says where the answer may have gone.
    peer.SetBehaviour(Behaviour::Silent);
    // The recorder is emptied first, so the single message counted below is the one about the
    // missing answer, extended by the note on the port.
    recorder.Clear();
    saveThroughSecond();
    ASSERT_EQ(recorder.Messages().size(), 1);
    EXPECT_TRUE(recorder.Messages().front().startsWith("Нет ответа\n\nUDP-порт 6869 занят"));

    // The first copy still gets its own replies, and its messages are as they were.
    peer.SetBehaviour(Behaviour::Normal);
    recorder.Clear();
    SaveAndEvaluate(Main().BMemoGate);
    // The second window has not taken the port over: the first still sends from it and gets its
    // echo.
    EXPECT_EQ(peer.Datagrams().back().port, links::ExchangeDriver::kLocalUdpPort);
    EXPECT_EQ(Panel1(), "Успешная передача: передано 27 байт");
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(LanExchangeTest, MalformedFieldTextIsRefusedBeforeAnythingIsSent) {
    // The correction needs a sign. A sign without digits is padded with zeros, but digits without
    // a sign are refused.
    Main().CBSecErr->setEditText("5");
    Click(Main().BMemoCor);
    ASSERT_EQ(recorder.Errors().size(), 1);
    EXPECT_TRUE(recorder.Errors().front().startsWith("Поле «Погрешность секунды, мкс»"));
    Main().CBTzone->setEditText("");
    Click(Main().BMemoTZ);
    // The recorder is not cleared in between, so two means one error for each field.
    EXPECT_EQ(recorder.Errors().size(), 2);
    testsupport::RunEventLoop(50);
    EXPECT_EQ(peer.DatagramCount(), 0u);
    EXPECT_FALSE(FmainWin->Timer1.Enabled());
}

TEST_F(LanExchangeTest, SavingTheClockAddressMovesTheLinkToIt) {
    Main().Eclk1->setText("127");
    Main().Eclk2->setText("000");
    Main().Eclk3->setText("00");
    Main().Eclk4->setText("001");
    SaveAndEvaluate(Main().BMemoClk);
    EXPECT_EQ(LanDlg()->ui->Eaddr->text(), "127.0.0.1");
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link),
              QStringLiteral("IP-адрес:127.0.0.1 порт:%1").arg(peer.Port()));
    EXPECT_EQ(Panel1(), "Успешная передача: передано 27 байт");
}

// ---- Without sending: what would go to the clock's default address ----

TEST_F(RecordingExchangeTest, SaveRightAfterStartGoesToTheDefaultAddress) {
    Click(Main().BMemoGate);
    ASSERT_EQ(recorded->sent.size(), 1u);
    // The address is one number with the first octet on top: C0 is 192, A8 is 168, 00 is 0 and 3C
    // is 60.
    EXPECT_EQ(recorded->sent[0].ipv4, 0xC0A8003Cu);  // 192.168.0.60
    EXPECT_EQ(recorded->sent[0].port, 80);
    EXPECT_EQ(recorded->sent[0].localPort, 6869);
    // Untouched, the form saves with kind 0xBA, so CBeeSave starts checked, and the trailer holds
    // a blank password.
    EXPECT_EQ(recorded->sent[0].data, Datagram(0xBA, "G192168000001"));
    ASSERT_TRUE(WaitForEvaluation());
    EXPECT_EQ(recorder.Messages(), QStringList{"Нет ответа"});
}

TEST_F(RecordingExchangeTest, ClockAddressSavedWithLeadingZeros) {
    // The first two octets keep their defaults, 192 and 168; "000" and "060" lose their zeros in
    // the link's address.
    Main().Eclk3->setText("000");
    Main().Eclk4->setText("060");
    Click(Main().BMemoClk);
    EXPECT_EQ(LanDlg()->ui->Eaddr->text(), "192.168.0.60");
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), "IP-адрес:192.168.0.60 порт:80");
    ASSERT_TRUE(WaitForEvaluation());
}

TEST_F(RecordingExchangeTest, UnresolvableHostAsksForAnAddress) {
    // The name ending .invalid is reserved and does not resolve, so the lookup fails on any
    // machine.
    LanDlg()->ui->Eaddr->setText("clock.invalid");
    recorder.inputAnswers = {QString("127.0.0.9")};
    Click(Main().BMemoGate);
    ASSERT_EQ(recorder.Texts(Kind::Input), QStringList{"Invalid host"});
    EXPECT_EQ(recorder.lastPrompt, "Введите правильный IP-адрес: ");
    EXPECT_EQ(recorder.lastInputValue, "clock.invalid");
    ASSERT_EQ(recorded->sent.size(), 1u);
    EXPECT_EQ(recorded->sent[0].ipv4, 0x7F000009u);
    EXPECT_EQ(LanDlg()->ui->Eaddr->text(), "clock.invalid");  // not written back
    ASSERT_TRUE(WaitForEvaluation());

    recorder.Clear();
    // The field still holds the unresolvable name, so the second click asks again. This time the
    // prompt is cancelled, and the count of sends stays at the one from before.
    recorder.inputAnswers = {std::nullopt};  // Cancel
    Click(Main().BMemoGate);
    EXPECT_EQ(recorder.Errors(), QStringList{"Host Lookup Canceled."});
    EXPECT_EQ(recorded->sent.size(), 1u);
    EXPECT_FALSE(FmainWin->Timer1.Enabled());
}

TEST_F(RecordingExchangeTest, AnswersAreTakenOnlyFromTheAddressOfTheLastSend) {
    LanDlg()->ui->Eaddr->setText("127.0.0.1");
    Click(Main().BMemoGate);
    // The clock's echo is the request with the start byte 0xA0 in place of the kind byte.
    const QByteArray echo = QByteArray("\xA0") + recorded->sent[0].data.mid(1);
    recorded->Deliver(echo, 0x7F000002);  // another address: ignored
    EXPECT_EQ(FmainWin->State.ReplyFlag, 0);
    recorded->Deliver(echo, 0x7F000001);
    EXPECT_EQ(FmainWin->State.ReplyFlag, 1);
    // 27 bytes is the whole echo: 17 of the gate record's frame and 10 of trailer.
    EXPECT_EQ(FmainWin->State.ReplyLen, 27u);
    ASSERT_TRUE(WaitForEvaluation());
    EXPECT_EQ(Panel1(), "Успешная передача: передано 27 байт");
}

}  // namespace
}  // namespace exchangetest
