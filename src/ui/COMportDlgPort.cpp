// The serial dialog's handlers and the line settings it hands out.
#include "platform/Cp1251.h"
#include "protocol/Conversion.h"
#include "ui/COMportDlg.h"
#include "ui_COMportDlg.h"

namespace {

// The data bits of an item of CBByteSize: the list starts at 4.
std::uint8_t ByteSizeFromIndex(int index) {
    return static_cast<std::uint8_t>(index + 4);
}
// A size below 4 gives a negative index, which ShowLineSettings ends up showing as an empty box.
int IndexFromByteSize(std::uint8_t byteSize) {
    return static_cast<int>(byteSize) - 4;
}

// The item whose text the box shows, typed or picked: a typed text is applied even when the
// operator has not pressed Enter, and a text that is no item gives no index (-1), which the port
// refuses.
int ShownItem(const QComboBox* box) {
    return box->findText(box->currentText());
}

}  // namespace

QString TCOMportDlg::PortName() const {
    return ui->CBPort->currentText();
}

ntp::SerialLineSettings TCOMportDlg::ChosenLineSettings() const {
    ntp::SerialLineSettings settings;
    settings.BaudRate = static_cast<std::uint32_t>(
        ntp::StrToInt(platform::ToCp1251(ui->CBBaudRate->currentText())));
    settings.ByteSize = ByteSizeFromIndex(ShownItem(ui->CBByteSize));
    settings.Parity = static_cast<std::uint8_t>(ShownItem(ui->CBParity));
    settings.StopBits = static_cast<std::uint8_t>(ShownItem(ui->CBStopBits));
    settings.EofChar = 0xFF;
    return settings;
}

void TCOMportDlg::ShowLineSettings(const ntp::SerialLineSettings& settings) {
    // An index outside a list selects nothing, which leaves an empty text.
    ui->CBBaudRate->setCurrentIndex(ui->CBBaudRate->findText(QString::number(settings.BaudRate)));
    ui->CBParity->setCurrentIndex(settings.Parity);
    ui->CBByteSize->setCurrentIndex(IndexFromByteSize(settings.ByteSize));
    ui->CBStopBits->setCurrentIndex(settings.StopBits);
    for (QComboBox* combo : {ui->CBBaudRate, ui->CBParity, ui->CBByteSize, ui->CBStopBits}) {
        if (combo->currentIndex() < 0) combo->setEditText(QString());
    }
}

QString TCOMportDlg::PortSettingsText() const {
    // For example "COM3:115200-8-Нет-1"; the parts are the texts shown, not the stored codes.
    return ui->CBPort->currentText() + u':' + ui->CBBaudRate->currentText() + u'-' +
           ui->CBByteSize->currentText() + u'-' + ui->CBParity->currentText() + u'-' +
           ui->CBStopBits->currentText();
}

// Reached by a pick, by Enter in the box and by the list closing, so one pick can emit PortPicked
// twice; its receiver must accept a repeat.
void TCOMportDlg::CBPortSelect() {
    emit PortPicked();
    ui->OKBtn->setEnabled(true);
}

void TCOMportDlg::CBPortCloseUp() {
    CBPortSelect();
}

// Leaves the dialog open itself; closing it is up to the receiver of Confirmed.
void TCOMportDlg::OKBtnClick() {
    emit Confirmed();
}

// Bound to QDialog::finished, so it runs for accept and reject alike. OK stays disabled until a
// port is picked again, as the window closes the port on Closed.
void TCOMportDlg::FormClose() {
    ui->OKBtn->setEnabled(false);
    emit Closed();
}
