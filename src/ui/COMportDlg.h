#pragma once
// The serial settings dialog: the system's serial devices and the line settings. It hands out the
// port name and the chosen line settings and signals the operator's steps; the main window, which
// holds the port, opens it when a port is picked, applies the settings on confirmation (and makes
// the serial link the link in use) and closes the port whenever the dialog closes.

#include <QDialog>
#include <QList>
#include <QSerialPortInfo>
#include <QStringList>
#include <future>

#include "protocol/ExchangeState.h"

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

    // Selects the default line settings and starts gathering the device list on a worker
    // thread, so that walking the system's devices stays off the program's start-up path.
    void FormCreate();
    // Puts the gathered list (the devices as of the dialog's creation) into CBPort, waiting for it
    // if need be, and selects its first item. Only the first call does anything; the dialog calls
    // it before it is first shown, the main window before handing the dialog out.
    void TakeDeviceList();

    // The text of CBPort: the device to open.
    QString PortName() const;
    // The line settings the combo boxes show, with the end-of-data character 0xFF: each box's
    // text, typed or picked, so that what is applied is what status panel 0 then says. A speed
    // text that is not a whole number throws the conversion error; a negative one is taken as
    // its unsigned 32-bit value. A data-bits, parity or stop-bits text that is no item of its
    // list gives a value outside the list, which the port refuses.
    ntp::SerialLineSettings ChosenLineSettings() const;
    // Shows line settings in the combo boxes; an item that is not in a list leaves that box
    // without selection and with an empty text.
    void ShowLineSettings(const ntp::SerialLineSettings& settings);
    // Status panel 0's text for the serial link: "<port>:<speed>-<bits>-<parity>-<stop bits>".
    QString PortSettingsText() const;

    // Handlers (COMportDlgPort.cpp).
    void CBPortSelect();
    void CBPortCloseUp();
    void OKBtnClick();
    void FormClose();

  signals:
    // A port was picked: the window opens it (unless one is open) and shows its settings.
    void PortPicked();
    // "Установить": the window applies ChosenLineSettings().
    void Confirmed();
    // The dialog closed: the window closes the port.
    void Closed();

  protected:
    // Escape works as a click on CancelBtn.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    std::future<QStringList> deviceList_;
};
