// The main window's handlers that start or judge an exchange with the clock.
#include "ui/FmainWin.h"
#include "ui_FmainWin.h"

void TFmainWin::BMemoGateClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoMaskClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoClkClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoSvrClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoCorClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoSyncClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoDCFClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoTZClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoTdayClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoTnightClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoItimeClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BMemoIdateClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BRdAllClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BWrAllClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BSetDefClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::BchgPassClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::SBOpenPortClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::SBClosePortClick() {
    // exchange: see the exchange handlers
}

void TFmainWin::Timer1Timer() {
    // exchange: see the exchange handlers
}

void TFmainWin::Timer2Timer() {
    // exchange: see the exchange handlers
}
