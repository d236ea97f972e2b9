// The program against the simulated clock in a process of its own, over UDP on 127.0.0.1 and
// over the simulator's pseudo-terminal: single saves, write all and read all, set defaults, the
// clock's volatile memory across a power cycle, and the password change.
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <string>
#include <vector>

#include "e2e/SimFixture.h"
#include "links/Transports.h"

namespace e2etest {
namespace {

// Fields that a read-all fills, in one order, as texts: the gateway, mask and server octets, the
// four combo boxes and two text fields, and the six spin fields by value. The clock's own
// address is left out: it stays on loopback.
QList<QWidget*> Fields() {
    Ui::TFmainWin& m = *FmainWin->ui;
    return {m.Egate1,    m.Egate2,    m.Egate3,    m.Egate4,    m.Emask1,    m.Emask2,
            m.Emask3,    m.Emask4,    m.Esvr1,     m.Esvr2,     m.Esvr3,     m.Esvr4,
            m.CBSecErr,  m.Esync,     m.Edcf,      m.CBTzone,   m.CSpinEHDT, m.CSpinEMDT,
            m.CSpinESDT, m.CSpinEHNT, m.CSpinEMNT, m.CSpinESNT, m.CBTimeInt, m.CBDateInt};
}

QStringList FieldTexts() {
    QStringList texts;
    for (QWidget* w : Fields()) {
        if (auto* edit = qobject_cast<QLineEdit*>(w)) texts << edit->text();
        if (auto* combo = qobject_cast<QComboBox*>(w)) texts << combo->currentText();
        if (auto* spin = qobject_cast<QSpinBox*>(w)) texts << QString::number(spin->value());
    }
    return texts;
}

void SetFieldTexts(const QStringList& texts) {
    const QList<QWidget*> fields = Fields();
    ASSERT_EQ(fields.size(), texts.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (auto* edit = qobject_cast<QLineEdit*>(fields[i])) edit->setText(texts[i]);
        if (auto* combo = qobject_cast<QComboBox*>(fields[i])) combo->setEditText(texts[i]);
        if (auto* spin = qobject_cast<QSpinBox*>(fields[i])) spin->setValue(texts[i].toInt());
    }
}

QStringList ClockOctets() {
    Ui::TFmainWin& m = *FmainWin->ui;
    return {m.Eclk1->text(), m.Eclk2->text(), m.Eclk3->text(), m.Eclk4->text()};
}

// Every value differs from the form's start values: 10.1.2.254, 255.255.0.0, 10.1.2.1, -7, 600,
// 1200, +5, 7:05:09, 22:30:15, 10, 3.
const QStringList kEntered = {"10", "1", "2", "254", "255", "255", "0",    "0",
                              "10", "1", "2", "1",   "-7",  "600", "1200", "+5",
                              "7",  "5", "9", "22",  "30",  "15",  "10",   "3"};
// The same values as a read-all shows them.
const QStringList kReadBack = {"010", "001", "002", "254", "255", "255",   "000",   "000",
                               "010", "001", "002", "001", "-7",  "00600", "01200", "+5",
                               "7",   "5",   "9",   "22",  "30",  "15",    "10",    "3"};
// Other values again, put into the form before a read-all.
const QStringList kOverwritten = {"1", "2",  "3",  "4",  "5",  "6",   "7",   "8",
                                  "9", "10", "11", "12", "+9", "700", "800", "-3",
                                  "1", "2",  "3",  "4",  "5",  "6",   "7",   "8"};

QString SentOk(int n) {
    return QStringLiteral("Успешная передача: передано %1 байт").arg(n);
}
QString ReceivedOk(int n) {
    return QStringLiteral("Успешная передача: получено %1 байт").arg(n);
}

constexpr int kTrailer = 10;  // the LAN password trailer

struct SaveRow {
    const char* button;
    const char* taken;  // the simulator's account of the write
    int frameLength;    // on the serial link; a datagram carries the trailer as well
};
const SaveRow kSaves[] = {
    {"BMemoGate", "write G 192.168.000.001", 17},
    {"BMemoMask", "write M 255.255.255.000", 17},
    {"BMemoClk", "write C 127.000.000.001", 17},
    {"BMemoSvr", "write S 051.145.123.029", 17},
    {"BMemoCor", "write T +00", 8},
    {"BMemoSync", "write N 03600", 10},
    {"BMemoDCF", "write D 43200", 10},
    {"BMemoTZ", "write Z +00", 8},
    {"BMemoTday", "write H 28800 (08:00:00)", 10},
    {"BMemoTnight", "write L 68400 (19:00:00)", 10},
    {"BMemoItime", "write X 025", 8},
    {"BMemoIdate", "write Y 005", 8},
};

TEST_P(SimLinkTest, EverySaveButtonIsTakenByTheClock) {
    for (const SaveRow& row : kSaves) {
        SCOPED_TRACE(row.button);
        const int sent = row.frameLength + (Udp() ? kTrailer : 0);
        EXPECT_EQ(ExchangeTaken(Button(row.button), QString(row.taken) + " non-volatile"),
                  SentOk(sent));
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_P(SimLinkTest, WriteAllThenReadAllBringsTheValuesBack) {
    SetFieldTexts(kEntered);
    EXPECT_EQ(ExchangeTaken(Main().BWrAll, Udp() ? "write-all non-volatile: 12 of 12 values taken"
                                                 : "write Y 003 non-volatile"),
              SentOk(Udp() ? 117 : 140));

    SetFieldTexts(kOverwritten);
    EXPECT_EQ(ExchangeTaken(Main().BRdAll, "read-all"), ReceivedOk(Udp() ? 107 : 140));
    EXPECT_EQ(FieldTexts(), kReadBack);
    EXPECT_EQ(ClockOctets(), (QStringList{"127", "000", "000", "001"}));
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_P(SimLinkTest, SetDefaultsResetsOnlyTheNetworkParameters) {
    SetFieldTexts(kEntered);
    EXPECT_EQ(Exchange(Main().BWrAll), SentOk(Udp() ? 117 : 140));
    EXPECT_EQ(ExchangeTaken(Main().BSetDef, "set defaults non-volatile: network parameters reset"),
              ReceivedOk(Udp() ? 69 : 68));

    SetFieldTexts(kOverwritten);
    EXPECT_EQ(Exchange(Main().BRdAll), ReceivedOk(Udp() ? 107 : 140));
    QStringList expected = kReadBack;
    const QStringList initialNetwork = {"192", "168", "000", "001", "255", "255",
                                        "255", "000", "051", "145", "123", "029"};
    std::copy(initialNetwork.begin(), initialNetwork.end(), expected.begin());
    EXPECT_EQ(FieldTexts(), expected);
    EXPECT_EQ(ClockOctets(), (QStringList{"192", "168", "000", "060"}));
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_P(SimLinkTest, PowerCycleKeepsOnlyNonVolatileWrites) {
    Main().CBeeSave->setChecked(false);
    Main().Esync->setText("600");
    EXPECT_EQ(ExchangeTaken(Main().BMemoSync, "write N 00600 volatile"), SentOk(Udp() ? 20 : 10));
    Main().CBeeSave->setChecked(true);
    Main().Edcf->setText("1200");
    EXPECT_EQ(ExchangeTaken(Main().BMemoDCF, "write D 01200 non-volatile"),
              SentOk(Udp() ? 20 : 10));

    EXPECT_EQ(Exchange(Main().BRdAll), ReceivedOk(Udp() ? 107 : 140));
    EXPECT_EQ(Main().Esync->text(), "00600");  // taken before the power cycle
    EXPECT_EQ(Main().Edcf->text(), "01200");

    ASSERT_TRUE(sim->PowerCycle()) << sim->Output().toStdString();
    Main().Esync->setText("700");
    Main().Edcf->setText("800");
    EXPECT_EQ(Exchange(Main().BRdAll), ReceivedOk(Udp() ? 107 : 140));
    EXPECT_EQ(Main().Esync->text(), "03600");
    EXPECT_EQ(Main().Edcf->text(), "01200");
    EXPECT_TRUE(recorder.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(e2e, SimLinkTest, ::testing::Values(Link::Udp, Link::Serial), LinkName);

// The clock with the write password "old"; only the LAN link carries passwords.
class SimPasswordTest : public SimLinkTest {
  protected:
    QStringList SimOptions() const override { return {"--password", "old"}; }
};

TEST_P(SimPasswordTest, ChangedPasswordIsUsedAndTheOldOneRefused) {
    ConfirmLan("old");
    EXPECT_EQ(ExchangeTaken(Main().BMemoSync, "write N 03600 non-volatile"), SentOk(20));

    Main().CBchgPass->setChecked(true);
    Main().EnewPass->setText("n3w!");
    Main().EconfPass->setText("n3w!");
    ExchangeTaken(Main().BchgPass, "password change non-volatile: new password taken");
    EXPECT_EQ(recorder.Messages(), QStringList{"Пароль успешно изменён!"});
    EXPECT_EQ(ExchangeTaken(Main().BMemoSync, "write N 03600 non-volatile"), SentOk(20));

    recorder.Clear();
    ConfirmLan("old");
    EXPECT_EQ(ExchangeTaken(Main().BMemoSync, "wrong password: write N not taken"),
              "Ошибка записи: пароль не верен!");
    EXPECT_EQ(recorder.Messages(), QStringList{"Введите действующий пароль"});

    recorder.Clear();
    ConfirmLan("n3w!");
    EXPECT_EQ(Exchange(Main().BWrAll), SentOk(117));
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_P(SimPasswordTest, WithoutThePasswordNothingIsWritten) {
    Main().Esync->setText("600");
    EXPECT_EQ(ExchangeTaken(Main().BMemoSync, "wrong password: write N not taken"),
              "Ошибка записи: пароль не верен!");
    EXPECT_EQ(recorder.Messages(), QStringList{"Введите действующий пароль"});
    // Reading needs no password, and shows the value unchanged.
    EXPECT_EQ(Exchange(Main().BRdAll), ReceivedOk(107));
    EXPECT_EQ(Main().Esync->text(), "03600");
}

INSTANTIATE_TEST_SUITE_P(e2e, SimPasswordTest, ::testing::Values(Link::Udp), LinkName);

// The window with its frame trace on (--trace): every frame sent and received shows as a line,
// on the link in use, and no password shows in any of them.
class SimTraceTest : public SimLinkTest {
  protected:
    QStringList SimOptions() const override { return {"--password", "0ld!pw"}; }
    void SetUp() override {
        links::SetTransportTrace([this](const std::string& line) { lines.push_back(line); });
        SimLinkTest::SetUp();
    }
    void TearDown() override {
        SimLinkTest::TearDown();
        links::SetTransportTrace(nullptr);
    }
    std::vector<std::string> lines;
};

TEST_P(SimTraceTest, EveryFrameIsTracedWithThePasswordsMasked) {
    if (Udp()) {
        // The password change carries both passwords: the new one as its payload, the current
        // one in the trailer.
        ConfirmLan("0ld!pw");
        Main().CBchgPass->setChecked(true);
        Main().EnewPass->setText("n3w!pw");
        Main().EconfPass->setText("n3w!pw");
        ExchangeTaken(Main().BchgPass, "password change non-volatile: new password taken");
    } else {
        ExchangeTaken(Main().BMemoSync, "write N 03600 non-volatile");
    }
    EXPECT_EQ(Exchange(Main().BRdAll), ReceivedOk(Udp() ? 107 : 140));
    const std::string link = Udp() ? "udp 127.0.0.1:" + std::to_string(sim->Port())
                                   : "serial " + sim->PtyPath().toStdString();
    int sent = 0;
    int received = 0;
    bool passwordSent = false;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_NE(line.find(' ' + link + ' '), std::string::npos);
        if (line.find(link + " -> [") != std::string::npos) ++sent;
        if (line.find(link + " <- [") != std::string::npos) ++received;
        if (line.find("kind BD (non-volatile password)") != std::string::npos &&
            line.find("-> [") != std::string::npos) {
            passwordSent = true;
            EXPECT_NE(line.find("(new password) '********'"), std::string::npos);
        }
        for (const char* secret : {"0ld!pw", "n3w!pw", "30 6C 64 21", "6E 33 77 21"})
            EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(passwordSent, Udp());
    EXPECT_EQ(sent, 2);
    EXPECT_GE(received, 2);
}

INSTANTIATE_TEST_SUITE_P(e2e, SimTraceTest, ::testing::Values(Link::Udp, Link::Serial), LinkName);

// A clock that sends each reply in two halves: the second half starts inside the trailer, after
// its mark, where no frame shape tells the trace that a password follows. The trace masks the
// password it sent wherever it comes back.
class SimSplitTraceTest : public SimTraceTest {
  protected:
    QStringList SimOptions() const override { return {"--password", "0ld!pw", "--split", "20"}; }
};

TEST_P(SimSplitTraceTest, TheHalvesShowNoPassword) {
    ConfirmLan("0ld!pw");
    Exchange(Main().BMemoSync);
    Exchange(Main().BMemoTZ);
    int received = 0;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        received += line.find(" <- [") != std::string::npos;
        for (const char* secret : {"0ld!pw", "30 6C 64 21", "6C 64 21 70", "64 21 70 77"})
            EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
    EXPECT_GE(received, 2);
}

INSTANTIATE_TEST_SUITE_P(e2e, SimSplitTraceTest, ::testing::Values(Link::Udp), LinkName);

}  // namespace
}  // namespace e2etest
