#pragma once
// The LAN settings dialog: the clock's address, its UDP port and the write password. Its
// confirmation makes the LAN link the link in use.

#include <QDialog>
#include <QString>

namespace Ui {
class TLANportDlg;
}

class TLANportDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TLANportDlg(QWidget* parent = nullptr);
    ~TLANportDlg() override;

    Ui::TLANportDlg* ui;

    // Status panel 0's text for the LAN link: "IP-адрес:<address> порт:<port>" from Eaddr, Eport.
    QString LinkPanelText() const;

    void OKBtnClick();
    void EpassClick();
};

extern TLANportDlg* LANportDlg;
