// The serial dialog's handlers that open, set up and close the port.
#include "ui/COMportDlg.h"
#include "links/SerialTransport.h"
#include "platform/Cp1251.h"
#include "platform/Messages.h"
#include "protocol/Conversion.h"
#include "protocol/SerialTimeouts.h"
#include "ui/FmainWin.h"
#include "ui_COMportDlg.h"

namespace {

// The data bits of an item of CBByteSize: the list starts at 4.
std::uint8_t ByteSizeFromIndex(int index) {
    return static_cast<std::uint8_t>(index + 4);
}
int IndexFromByteSize(std::uint8_t byteSize) {
    return static_cast<int>(byteSize) - 4;
}

}  // namespace

void TCOMportDlg::ShowPortSettings() {
    const ntp::SerialLineSettings& dcb = FmainWin->State.PortDcb;
    // An index outside a list selects nothing, which leaves an empty text.
    ui->CBBaudRate->setCurrentIndex(ui->CBBaudRate->findText(QString::number(dcb.BaudRate)));
    ui->CBParity->setCurrentIndex(dcb.Parity);
    ui->CBByteSize->setCurrentIndex(IndexFromByteSize(dcb.ByteSize));
    ui->CBStopBits->setCurrentIndex(dcb.StopBits);
    for (QComboBox* combo : {ui->CBBaudRate, ui->CBParity, ui->CBByteSize, ui->CBStopBits}) {
        if (combo->currentIndex() < 0) combo->setEditText(QString());
    }
}

QString TCOMportDlg::PortSettingsText() const {
    return ui->CBPort->currentText() + u':' + ui->CBBaudRate->currentText() + u'-' +
           ui->CBByteSize->currentText() + u'-' + ui->CBParity->currentText() + u'-' +
           ui->CBStopBits->currentText();
}

void TCOMportDlg::OpenChosenPort() {
    links::SerialTransport& port = FmainWin->SerialPort();
    const QString name = ui->CBPort->currentText();
    if (!port.IsOpen()) port.Open(name);
    if (!port.GetState(FmainWin->State.PortDcb)) {
        platform::ShowMessage(QStringLiteral("Не удалось открыть порт ") + name);
    }
    ShowPortSettings();
}

void TCOMportDlg::CBPortSelect() {
    OpenChosenPort();
    FmainWin->SerialPort().GetTimeouts(FmainWin->State.PortTimeouts);
    ui->OKBtn->setEnabled(true);
}

void TCOMportDlg::CBPortCloseUp() {
    CBPortSelect();
}

void TCOMportDlg::OKBtnClick() {
    ntp::ExchangeState& state = FmainWin->State;
    links::SerialTransport& port = FmainWin->SerialPort();
    // A typed negative speed is taken as its unsigned 32-bit value.
    const auto baudRate = static_cast<std::uint32_t>(
        ntp::StrToInt(platform::ToCp1251(ui->CBBaudRate->currentText())));
    state.PortDcb.BaudRate = baudRate;
    state.PortDcb.ByteSize = ByteSizeFromIndex(ui->CBByteSize->currentIndex());
    state.PortDcb.Parity = static_cast<std::uint8_t>(ui->CBParity->currentIndex());
    state.PortDcb.StopBits = static_cast<std::uint8_t>(ui->CBStopBits->currentIndex());
    state.PortDcb.EofChar = 0xFF;
    if (!port.SetState(state.PortDcb)) {
        platform::ShowMessage(
            QStringLiteral("Значения параметров недопустимые\nУстановка не произведена"));
    }
    FmainWin->SetPanelText(0, PortSettingsText());
    state.PortTimeouts =
        ntp::ComputeSerialTimeouts(baudRate);  // a speed of 0 ends the handler here
    if (!port.SetTimeouts(state.PortTimeouts)) {
        platform::ShowMessage(QStringLiteral(
            "Значения временных параметров недопустимые\n Установка не произведена"));
    }
    FmainWin->SetLinkMark(1, false);
    FmainWin->SetLinkMark(0, true);
    FmainWin->SetPortButtonsEnabled(true);
    FmainWin->DisablePasswordChange();
}

// The button itself closes the dialog (modal result Cancel); FormClose then closes the port.
void TCOMportDlg::CancelBtnClick() {}

void TCOMportDlg::FormClose() {
    ui->OKBtn->setEnabled(false);
    FmainWin->SerialPort().Close();
}
