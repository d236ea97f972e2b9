#pragma once
// The LAN settings dialog: the clock's address, its UDP port and the write password. It hands out
// what the operator typed and signals the confirmation; the main window applies it (the link in
// use, the password, status panel 0).

#include <QDialog>
#include <QString>
#include <string>

namespace Ui {
class TLANportDlg;
}

class TLANportDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TLANportDlg(QWidget* parent = nullptr);
    ~TLANportDlg() override;

    Ui::TLANportDlg* ui;

    // The address and port fields as they stand; read at every send, confirmed or not.
    QString HostText() const;
    QString PortText() const;
    void SetHostText(const QString& host);
    void SetPortText(const QString& port);
    // The password of the last confirmation, screened: single bytes, every one outside
    // 0x21..0x7E replaced by '0'.
    const std::string& Password() const { return password_; }
    // Empties the password field (after the clock has confirmed a new password).
    void ClearPasswordField();

    // Status panel 0's text for the LAN link: "IP-адрес:<address> порт:<port>" from Eaddr, Eport.
    QString LinkPanelText() const;

    // Screens the typed password (one message per replaced character) and signals Confirmed.
    // The dialog stays open.
    void OKBtnClick();
    void EpassClick();

  signals:
    void Confirmed();

  private:
    std::string password_;
};
