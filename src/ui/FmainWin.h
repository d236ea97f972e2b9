#pragma once
// The main window: the parameter panels, the password group, the bulk buttons, the serial port's
// speed buttons, the status bar, the settings menu whose check mark names the link in use, the
// two timers of the exchange and the one exchange state. It owns its dialogs and applies what
// they hand out.

#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "links/ExchangeDriver.h"
#include "links/Transports.h"
#include "links/UdpLink.h"
#include "platform/IdempotentTimer.h"
#include "protocol/ExchangeState.h"
#include "protocol/Frames.h"
#include "protocol/Parameters.h"
#include "protocol/ReadAllDecoding.h"
#include "ui/AboutBox.h"
#include "ui/COMportDlg.h"
#include "ui/FormSupport.h"
#include "ui/LANportDlg.h"

class QLabel;
class QScrollArea;
class QPushButton;
class QToolButton;

namespace Ui {
class TFmainWin;
}

// The two text panels of the status bar.
enum class StatusPanel {
    Link = 0,      // the link in use and its settings
    Exchange = 1,  // the outcome of the last exchange
};

class TFmainWin : public QMainWindow, public links::DriverServices {
    Q_OBJECT
  public:
    explicit TFmainWin(QWidget* parent = nullptr);
    ~TFmainWin() override;

    Ui::TFmainWin* ui;
    // The one exchange state of the program.
    ntp::ExchangeState State;
    // The evaluation's 500 ms one-shot and the status line's 2000 ms reset; both off at start.
    platform::IdempotentTimer Timer1;
    platform::IdempotentTimer Timer2;

    // The window's dialogs: each built when it is first used (shown, or asked for its fields),
    // hidden between their modal showings, living as long as the window.
    TAboutBox& AboutDialog() { return *aboutBox_; }
    // The serial dialog with its device list in place.
    TCOMportDlg& ComPortDialog();
    TLANportDlg& LanPortDialog() { return *lanPortDlg_; }

    void SetPanelText(StatusPanel panel, const QString& text);
    QString PanelText(StatusPanel panel) const;

    // The check marks of the settings menu: its first item is the serial link, its second the
    // LAN link.
    bool LinkMarked(ntp::Link link) const;
    void SetLinkMark(ntp::Link link, bool marked);
    // The serial link's mark is tested first.
    ntp::Link LinkInUse() const override;

    // The UDP component of the LAN link, the serial port, and the exchange driver over both.
    links::UdpLink& NMUDP1() { return *udp_; }
    links::SerialTransport& SerialPort() { return *transports_.serial; }
    links::ExchangeDriver& Driver() { return *driver_; }

    // Services the exchange driver asks of the window.
    void ArmTimer1() override;
    void ShowMessage(const QString& text) override;
    links::LanEndpoint RemoteEndpoint() const override;

    // Enables or disables both speed buttons of the serial port.
    void SetPortButtonsEnabled(bool enabled);
    // Unchecks and disables CBchgPass and disables the new password, its confirmation and
    // BchgPass: no password change is offered.
    void DisablePasswordChange();

    // Handlers of the window.
    void ExitClick();
    void AboutClick();
    void SetPortClick();
    void SetLANClick();
    void CBeeSaveClick();
    void CBchgPassClick();
    void EnewPassClick();
    void EconfPassClick();

    // Handlers of the exchanges (FmainWinExchange.cpp). Each Save button saves its parameter
    // (SaveClick); that of the clock's address does one more step on the LAN link.
    void BMemoClkClick();
    void BRdAllClick();
    void BWrAllClick();
    void BSetDefClick();
    void BchgPassClick();
    void Timer1Timer();
    void Timer2Timer();
    // Handlers of the UDP component's events.
    void NMUDP1DataReceived(int numberBytes, const QString& fromIP, int port);
    void NMUDP1InvalidHost(bool& handled);

    // What follows the dialogs' steps, and the serial speed buttons (FmainWinLinks.cpp).
    void LanLinkConfirmed();
    void SerialPortPicked();
    void SerialLinkConfirmed();
    void SerialDialogClosed();
    void SBOpenPortClick();
    void SBClosePortClick();

  private:
    // The widgets of a parameter beside its row of the parameter table: Save button, label, and
    // its fields in the order its encoding takes them (FmainWinParameters.cpp).
    struct Parameter {
        const ntp::ParameterRow* row;
        QPushButton* save;
        QLabel* label;
        std::vector<QWidget*> fields;  // octets 1 to 4; the one field; hours, minutes, seconds
        // The Save button's handler where it does more than save the parameter.
        void (TFmainWin::*handler)() = nullptr;
    };

    void SetUpParameters();
    // The Save button of the parameter: its handler, or the save alone.
    void SaveClick(const Parameter& parameter);
    const Parameter& ParameterOf(ntp::Command command) const;
    // The payload of a parameter command from its fields; names the field when it cannot be sent.
    std::string Payload(const Parameter& parameter) const;
    // Sends the frame in SendBuf and, when it went out, awaits its reply; true in that case.
    bool Exchange();
    // The common sequence of the Save buttons.
    bool Save(ntp::Command command);
    void ApplyDecoding(const ntp::ReadAllDecoding& decoding);
    // Opens the port named in the serial dialog unless one is open, and reads and shows its
    // settings.
    void OpenSerialPort();

    void SetUpExchange();
    void SetUpDialogs();
    void SetUpStatusBar();
    void SetUpScrolling();
    void BuildScrollArea(const QSize& layoutSize);
    void FitScrollArea();
    void FitToScreen();
    void SetUpFields();
    void ConnectMenu();
    void ConnectFields();
    void ConnectButtons();
    void ConnectSpeedButton(QToolButton* button, QToolButton* other, void (TFmainWin::*handler)());
    void KeepRightDistance();

    std::array<Parameter, ntp::kParameterCount> parameters_;
    links::Transports transports_;
    std::unique_ptr<links::UdpLink> udp_;
    std::unique_ptr<links::ExchangeDriver> driver_;
    forms::Deferred<TAboutBox> aboutBox_;
    forms::Deferred<TCOMportDlg> comPortDlg_;
    forms::Deferred<TLANportDlg> lanPortDlg_;
    QLabel* panels_[2] = {nullptr, nullptr};
    QScrollArea* clientScroll_ = nullptr;  // built when the window gets smaller than the layout
    int chgPassRightGap_ = 0;  // from the right edge of the client area to that of CBchgPass
};

// The program's main window, set by start-up.
extern TFmainWin* FmainWin;
