#pragma once
// The program's forms talking to a clock peer: over UDP on loopback, or over a pseudo-terminal.
// A fixture that would reach the clock's default address uses a recording transport instead.

#include <QAbstractButton>

#include "Doubles.h"
#include "links/Transports.h"
#include "support/PtyClockPeer.h"
#include "support/UdpClockPeer.h"
#include "ui/FormsFixture.h"
#include "ui_COMportDlg.h"
#include "ui_LANportDlg.h"

namespace exchangetest {

using testsupport::Bytes;
using testsupport::WaitUntil;

inline QByteArray ToQBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Clicks a button as the operator does (its clicked signal, through the guarded handler).
inline void Click(QAbstractButton* button) {
    button->click();
}

// Waits until the evaluation armed by the last exchange has run (Timer1 off, Timer2 armed).
inline bool WaitForEvaluation(int timeoutMs = 3000) {
    return WaitUntil([] { return !FmainWin->Timer1.Enabled() && FmainWin->Timer2.Enabled(); },
                     timeoutMs);
}

inline QString Panel1() {
    return FmainWin->PanelText(StatusPanel::Exchange);
}

// The LAN link pointed at a peer on 127.0.0.1.
class LanExchangeTest : public FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        LanDlg()->ui->Eaddr->setText(QString::fromStdString(peer.Address()));
        LanDlg()->ui->Eport->setText(QString::number(peer.Port()));
    }
    // Sends by the button and waits for the peer to get the datagram and the evaluation to run.
    QByteArray SaveAndEvaluate(QAbstractButton* button) {
        const std::size_t before = peer.DatagramCount();
        FmainWin->Timer2.SetEnabled(false);
        Click(button);
        EXPECT_TRUE(WaitUntil([&] { return peer.DatagramCount() > before; }));
        EXPECT_TRUE(WaitForEvaluation());
        const auto all = peer.Datagrams();
        return all.size() > before ? ToQBytes(all.back().bytes) : QByteArray();
    }
    // Confirms the LAN dialog with a password (as the operator would type it).
    void ConfirmLan(const QString& password) {
        LanDlg()->ui->Epass->setText(password);
        LanDlg()->OKBtnClick();
    }

    testsupport::UdpClockPeer peer;
};

// The forms with transport doubles: a UDP transport that records what a send would carry (to the
// clock's default address too) without sending it, and a scripted serial port.
class TransportDoubleTest : public FormsTest {
  protected:
    void SetUp() override {
        links::SetTransportFactory([this] {
            links::Transports t;
            auto udp = std::make_unique<linktest::RecordingUdpTransport>();
            auto serial = std::make_unique<linktest::ScriptedSerialTransport>();
            recorded = udp.get();
            port = serial.get();
            t.udp = std::move(udp);
            t.serial = std::move(serial);
            return t;
        });
        FormsTest::SetUp();
    }
    void TearDown() override {
        FormsTest::TearDown();
        links::SetTransportFactory(nullptr);
    }
    linktest::RecordingUdpTransport* recorded = nullptr;
    linktest::ScriptedSerialTransport* port = nullptr;
};

using RecordingExchangeTest = TransportDoubleTest;

// The serial link on a pseudo-terminal whose other end answers like the clock.
class SerialExchangeTest : public FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        SelectPort(QString::fromStdString(peer.SlavePath()));
    }
    static void SelectPort(const QString& path) {
        Ui::TCOMportDlg& d = *ComDlg()->ui;
        d.CBPort->setEditText(path);
        ComDlg()->CBPortSelect();
        // 1200 bit/s: a read ends after 38 ms of silence, so replies that a busy machine delays
        // by a few milliseconds still arrive in one read.
        d.CBBaudRate->setCurrentIndex(d.CBBaudRate->findText(QStringLiteral("1200")));
        ComDlg()->OKBtnClick();
    }
    // The serial wait blocks inside the click; the evaluation follows from the event loop.
    QByteArray SaveAndEvaluate(QAbstractButton* button) {
        const std::size_t before = peer.FrameCount();
        FmainWin->Timer2.SetEnabled(false);
        Click(button);
        EXPECT_TRUE(WaitForEvaluation());
        const auto frames = peer.Frames();
        return frames.size() > before ? ToQBytes(frames.back()) : QByteArray();
    }

    testsupport::PtyClockPeer peer;
};

}  // namespace exchangetest
