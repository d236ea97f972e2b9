#pragma once
// The main window: the parameter panels, the password group, the bulk buttons, the serial port's
// speed buttons, the status bar, the settings menu whose check mark names the link in use, the
// two timers of the exchange and the one exchange state.

#include <QMainWindow>
#include <QString>

#include "platform/VclTimer.h"
#include "protocol/ExchangeState.h"

class QLabel;
class QToolButton;

namespace Ui {
class TFmainWin;
}

class TFmainWin : public QMainWindow {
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
    ntp::Link LinkInUse() const;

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

  private:
    void SetUpStatusBar();
    void SetUpFields();
    void ConnectMenu();
    void ConnectFields();
    void ConnectButtons();
    void ConnectSpeedButton(QToolButton* button, QToolButton* other, void (TFmainWin::*handler)());
    void KeepRightDistance();

    QLabel* panels_[2] = {nullptr, nullptr};
    int chgPassRightGap_ = 0;  // from the right edge of the client area to that of CBchgPass
};

extern TFmainWin* FmainWin;
