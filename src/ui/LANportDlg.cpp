#include "ui/LANportDlg.h"

#include "platform/Messages.h"
#include "ui/FmainWin.h"
#include "ui/FormSupport.h"
#include "ui/PasswordInput.h"
#include "ui_FmainWin.h"
#include "ui_LANportDlg.h"

TLANportDlg* LANportDlg = nullptr;

namespace {

const QString kReadOnlyWarning =
    QStringLiteral("\t\t\tВНИМАНИЕ!\n\nБез пароля будет доступна только операция чтения.");

}  // namespace

TLANportDlg::TLANportDlg(QWidget* parent) : QDialog(parent), ui(new Ui::TLANportDlg) {
    forms::ApplyFormFont(this);
    ui->setupUi(this);
    forms::MakeFixedDialog(this);
    forms::Bind(this, ui->OKBtn, &QPushButton::clicked, &TLANportDlg::OKBtnClick);
    platform::ConnectGuarded(ui->CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    forms::Bind(this, forms::NotifyOnClick(ui->Epass), &forms::EventNotifier::Occurred,
                &TLANportDlg::EpassClick);
}

TLANportDlg::~TLANportDlg() {
    delete ui;
}

QString TLANportDlg::LinkPanelText() const {
    return QStringLiteral("IP-адрес:") + ui->Eaddr->text() + QStringLiteral(" порт:") +
           ui->Eport->text();
}

// Takes the password, shows the link in status panel 0, makes the LAN link the link in use and
// offers the password change only with a password. The dialog stays open.
void TLANportDlg::OKBtnClick() {
    ntp::SetPassword(FmainWin->State.CurPassword, forms::ScreenedPassword(ui->Epass->text()));
    FmainWin->SetPanelText(0, LinkPanelText());
    FmainWin->SetLinkMark(0, false);
    FmainWin->SetLinkMark(1, true);
    FmainWin->SetPortButtonsEnabled(false);
    if (!ntp::PasswordText(FmainWin->State.CurPassword).empty()) {
        FmainWin->ui->CBchgPass->setEnabled(true);
    } else {
        FmainWin->DisablePasswordChange();
        platform::ShowMessage(kReadOnlyWarning);
    }
}

void TLANportDlg::EpassClick() {
    ui->Epass->clear();
}
