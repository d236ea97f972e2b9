#pragma once
// The main window: the parameter panels, the password group, the bulk buttons, the serial port's
// speed buttons, the status bar, the settings menu whose check mark names the link in use, the
// two timers of the exchange and the one exchange state.

#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>

#include "links/ExchangeDriver.h"
#include "links/Transports.h"
#include "links/UdpLink.h"
#include "platform/VclTimer.h"
#include "protocol/ExchangeState.h"
#include "protocol/Frames.h"
#include "protocol/ReadAllDecoding.h"

class QLabel;
class QToolButton;

namespace Ui {
class TFmainWin;
}

class TFmainWin : public QMainWindow, public links::ExchangeOperator {
    Q_OBJECT
  public:
    explicit TFmainWin(QWidget* parent = nullptr);
    ~TFmainWin() override;

    Ui::TFmainWin* ui;
    // The one exchange state of the program.
    ntp::ExchangeState State;
    // The evaluation's 500 ms one-shot and the status line's 2000 ms reset; both off at start.
    platform::VclTimer Timer1;
    platform::VclTimer Timer2;

    // The two text panels of the status bar: 0 the link and its settings, 1 the last exchange.
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;

    // Check marks of the settings menu's items, by position: 0 serial link, 1 LAN link.
    bool LinkMarked(int position) const;
    void SetLinkMark(int position, bool marked);
    // Position 0 is tested first.
    ntp::Link LinkInUse() const override;

    // The UDP component of the LAN link, the serial port, and the exchange driver over both.
    links::UdpLink& NMUDP1() { return *udp_; }
    links::SerialTransport& SerialPort() { return *transports_.serial; }
    links::ExchangeDriver& Driver() { return *driver_; }

    // Services the exchange driver asks of the window.
    void ArmTimer1() override;
    void ShowMessage(const QString& text) override;
    QString RemoteHostText() const override;
    QString RemotePortText() const override;

    // Enables or disables both speed buttons of the serial port.
    void SetPortButtonsEnabled(bool enabled);
    // Unchecks and disables CBchgPass and disables the new password, its confirmation and
    // BchgPass: no password change is offered.
    void DisablePasswordChange();

    // Handlers of the window.
    void FormCreate();
    void ExitClick();
    void AboutClick();
    void SetPortClick();
    void SetLANClick();
    void CBeeSaveClick();
    void EsyncChange();
    void EdcfChange();
    void CBchgPassClick();
    void EnewPassClick();
    void EconfPassClick();

    // Handlers of the exchanges (FmainWinExchange.cpp).
    void BMemoGateClick();
    void BMemoMaskClick();
    void BMemoClkClick();
    void BMemoSvrClick();
    void BMemoCorClick();
    void BMemoSyncClick();
    void BMemoDCFClick();
    void BMemoTZClick();
    void BMemoTdayClick();
    void BMemoTnightClick();
    void BMemoItimeClick();
    void BMemoIdateClick();
    void BRdAllClick();
    void BWrAllClick();
    void BSetDefClick();
    void BchgPassClick();
    void SBOpenPortClick();
    void SBClosePortClick();
    void Timer1Timer();
    void Timer2Timer();
    // Handlers of the UDP component's events.
    void NMUDP1DataSend();
    void NMUDP1DataReceived(int numberBytes, const QString& fromIP, int port);
    void NMUDP1InvalidHost(bool& handled);

  private:
    void SetUpExchange();
    // The payload of a parameter command from its fields; names the field when it cannot be sent.
    std::string Payload(ntp::Command command) const;
    QString FieldLabel(ntp::Command command) const;
    // Sends the frame in SendBuf and, when it went out, awaits its reply; true in that case.
    bool Exchange();
    // The common sequence of the Save buttons.
    bool Save(ntp::Command command);
    void ApplyDecoding(const ntp::ReadAllDecoding& decoding);
    // Runs the Save button handler of a parameter command.
    void SaveHandler(ntp::Command command);

    void SetUpStatusBar();
    void SetUpFields();
    void ConnectMenu();
    void ConnectFields();
    void ConnectButtons();
    void ConnectSpeedButton(QToolButton* button, QToolButton* other, void (TFmainWin::*handler)());
    void KeepRightDistance();

    links::Transports transports_;
    std::unique_ptr<links::UdpLink> udp_;
    std::unique_ptr<links::ExchangeDriver> driver_;
    QLabel* panels_[2] = {nullptr, nullptr};
    int chgPassRightGap_ = 0;  // from the right edge of the client area to that of CBchgPass
};

extern TFmainWin* FmainWin;
