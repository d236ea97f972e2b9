/*
 * Runs the LAN settings dialog. The address and port are read live from their fields, while the
 * password is copied into password_ only on OK, so an unconfirmed edit leaves the last one in
 * force. Clicking into the password field empties it.
 */
#include "ui/LANportDlg.h"

#include "ui/FormSupport.h"
#include "ui/PasswordInput.h"
#include "ui_LANportDlg.h"

TLANportDlg::TLANportDlg(QWidget* parent) : QDialog(parent), ui(new Ui::TLANportDlg) {
    forms::ApplyFormFont(this);
    // The size that setupUi gives the dialog is the one MakeFixedDialog then freezes, so this
    // order matters.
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

QString TLANportDlg::HostText() const {
    return ui->Eaddr->text();
}

QString TLANportDlg::PortText() const {
    return ui->Eport->text();
}

void TLANportDlg::SetHostText(const QString& host) {
    ui->Eaddr->setText(host);
}

void TLANportDlg::SetPortText(const QString& port) {
    ui->Eport->setText(port);
}

void TLANportDlg::ClearPasswordField() {
    ui->Epass->setText(QString());
}

QString TLANportDlg::LinkPanelText() const {
    return QStringLiteral("IP-адрес:") + HostText() + QStringLiteral(" порт:") + PortText();
}

void TLANportDlg::OKBtnClick() {
    // Stored before the signal, so that a directly connected handler already reads the new
    // password.
    password_ = forms::ScreenedPassword(ui->Epass->text());
    emit Confirmed();
}

void TLANportDlg::EpassClick() {
    ui->Epass->clear();
}
