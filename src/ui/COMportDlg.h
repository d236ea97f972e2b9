#pragma once
// The serial settings dialog: the system's serial devices and the line settings. Picking a port
// opens it, the confirmation applies the settings and makes the serial link the link in use,
// and every closing of the dialog closes the port.

#include <QDialog>
#include <QList>
#include <QSerialPortInfo>
#include <QStringList>

namespace Ui {
class TCOMportDlg;
}

class TCOMportDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TCOMportDlg(QWidget* parent = nullptr);
    ~TCOMportDlg() override;

    Ui::TCOMportDlg* ui;

    // The names offered in CBPort, in the order the system lists the devices: on Windows the
    // names that begin with "COM" (upper case), elsewhere every device by its path (/dev/ttyS0).
    static QStringList SerialDeviceNames(const QList<QSerialPortInfo>& ports);

    void FormCreate();
    // Shows the port's line settings (PortDcb) in the combo boxes; an item that is not in a list
    // leaves that box without selection and with an empty text.
    void ShowPortSettings();
    // Status panel 0's text for the serial link: "<port>:<speed>-<bits>-<parity>-<stop bits>".
    QString PortSettingsText() const;
    // Opens the port named in CBPort unless one is open, and reads and shows its settings.
    void OpenChosenPort();
    // Handlers of the port (COMportDlgPort.cpp).
    void CBPortSelect();
    void CBPortCloseUp();
    void OKBtnClick();
    void CancelBtnClick();
    void FormClose();

  protected:
    // Escape works as a click on CancelBtn.
    void keyPressEvent(QKeyEvent* event) override;
};

extern TCOMportDlg* COMportDlg;
