#pragma once
// The program's real forms, offscreen, talking to the simulated clock ntpclock-sim running as a
// process of its own: over UDP on 127.0.0.1 or over its pseudo-terminal.

#include <QAbstractButton>
#include <memory>
#include <ostream>
#include <string>

#include "support/SimProcess.h"
#include "ui/FormsFixture.h"
#include "ui_COMportDlg.h"
#include "ui_LANportDlg.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace e2etest {

using testsupport::SimProcess;

enum class Link { Udp, Serial };

inline std::string LinkText(Link link) {
    return link == Link::Udp ? "Udp" : "Serial";
}
inline std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
    return LinkText(info.param);
}
inline void PrintTo(Link link, std::ostream* os) {
    *os << LinkText(link);
}

inline QString Panel1() {
    return FmainWin->PanelText(StatusPanel::Exchange);
}

inline QAbstractButton* Button(const char* name) {
    return FmainWin->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

class SimTest : public FormsTest {
  protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(QStringList{"--pty"} + SimOptions());
        ASSERT_TRUE(sim->Ready()) << sim->Output().toStdString();
        FormsTest::SetUp();
        // The LAN dialog points at the simulator whichever link a test uses, and the clock's own
        // address stays on loopback: saving it moves the LAN link there.
        UseLan();
        SetOctets({Main().Eclk1, Main().Eclk2, Main().Eclk3, Main().Eclk4}, {"127", "0", "0", "1"});
    }
    void TearDown() override {
        if (FmainWin) {
            EXPECT_EQ(LanDlg()->ui->Eaddr->text(), "127.0.0.1");
            FormsTest::TearDown();
        }
        EXPECT_EQ(sim->Stop(), 0) << sim->Output().toStdString();
    }
    // Options for the simulator besides "--port 0 --pty".
    virtual QStringList SimOptions() const { return {}; }

    void UseLan() {
        LanDlg()->ui->Eaddr->setText(QStringLiteral("127.0.0.1"));
        LanDlg()->ui->Eport->setText(QString::number(sim->Port()));
    }
    // Picks the pseudo-terminal in the serial dialog and confirms it. The slow speed gives reads
    // a read-interval time-out of 38 ms: the simulator is another process, and its echoes of a
    // serial write-all, one per frame, must not fall apart when it is scheduled late.
    void UseSerial() {
        Ui::TCOMportDlg& d = *ComDlg()->ui;
        d.CBPort->setEditText(sim->PtyPath());
        ComDlg()->CBPortSelect();
        d.CBBaudRate->setCurrentIndex(d.CBBaudRate->findText(QStringLiteral("1200")));
        ComDlg()->OKBtnClick();
    }

    // Confirms the LAN dialog with a password, as the operator types it.
    static void ConfirmLan(const QString& password) {
        LanDlg()->ui->Epass->setText(password);
        LanDlg()->OKBtnClick();
    }

    // Presses the button and waits for the evaluation of the exchange (Timer1 off, Timer2
    // armed); returns status panel 1.
    static QString Exchange(QAbstractButton* button) {
        FmainWin->Timer2.SetEnabled(false);
        button->click();
        EXPECT_TRUE(testsupport::WaitUntil([] {
            return !FmainWin->Timer1.Enabled() && FmainWin->Timer2.Enabled();
        })) << button->objectName().toStdString();
        return Panel1();
    }
    // Like Exchange; also waits for the simulator's line about the request, which holds taken.
    QString ExchangeTaken(QAbstractButton* button, const QString& taken) {
        const qsizetype from = sim->LineCount();
        const QString panel = Exchange(button);
        EXPECT_TRUE(sim->WaitForLine(from, "] " + taken)) << sim->Output().toStdString();
        return panel;
    }

    static void SetOctets(const QList<QLineEdit*>& fields, const QStringList& texts) {
        for (qsizetype i = 0; i < fields.size(); ++i) fields[i]->setText(texts[i]);
    }

    std::unique_ptr<SimProcess> sim;
};

// The same test over either link.
class SimLinkTest : public SimTest, public ::testing::WithParamInterface<Link> {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        if (!HasFatalFailure() && GetParam() == Link::Serial) UseSerial();
    }
    bool Udp() const { return GetParam() == Link::Udp; }
};

}  // namespace e2etest
