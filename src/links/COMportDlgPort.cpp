// The serial dialog's handlers that open, set up and close the port.
#include "links/COMportDlg.h"
#include "ui_COMportDlg.h"

void TCOMportDlg::CBPortSelect() {
    // port: see the serial link
}

void TCOMportDlg::CBPortCloseUp() {
    // port: see the serial link
}

void TCOMportDlg::OKBtnClick() {
    // port: see the serial link
}

void TCOMportDlg::CancelBtnClick() {
    // port: see the serial link; the button itself closes the dialog
}

void TCOMportDlg::FormClose() {
    // port: see the serial link
}
