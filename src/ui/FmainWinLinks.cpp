// The main window and its links: the transports and the exchange driver, the services the driver
// asks of the window, the UDP component's events, what follows the settings dialogs' steps, and
// the serial speed buttons.
#include <QAccessibleWidget>
#include <QToolButton>

#include "links/SerialOpenError.h"
#include "platform/Cp1251.h"
#include "platform/ExceptionDisplay.h"
#include "platform/Messages.h"
#include "protocol/Evaluation.h"
#include "protocol/Extraction.h"
#include "protocol/HostText.h"
#include "protocol/SerialTimeouts.h"
#include "ui/AboutBox.h"
#include "ui/COMportDlg.h"
#include "ui/FmainWin.h"
#include "ui/FormSupport.h"
#include "ui/LANportDlg.h"
#include "ui_FmainWin.h"

namespace {

// A serial speed button as a screen reader sees it: a checkable button whose press and toggle
// actions both click it, so that its handler runs as for a click. (A toggle alone would put the
// button down without opening or closing the port.)
class AccessibleSpeedButton final : public QAccessibleWidget {
  public:
    explicit AccessibleSpeedButton(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled()) return;
        if (action == pressAction() || action == toggleAction()) {
            Button()->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

  private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

constexpr char kSpeedButtonProperty[] = "ntpclockSpeedButton";

QAccessibleInterface* SpeedButtonFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QToolButton") ||
        !object->property(kSpeedButtonProperty).toBool())
        return nullptr;
    return new AccessibleSpeedButton(static_cast<QAbstractButton*>(object));
}

void MakeSpeedButtonAccessible(QAbstractButton* button) {
    static const bool installed = [] {
        QAccessible::installFactory(&SpeedButtonFactory);
        return true;
    }();
    (void)installed;
    button->setProperty(kSpeedButtonProperty, true);
    // An interface made before (while the form was built) is dropped, so that the next one is
    // this one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button)) {
        if (!dynamic_cast<AccessibleSpeedButton*>(made)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    }
}

const QString kReadOnlyWarning =
    QStringLiteral("\t\t\tВНИМАНИЕ!\n\nБез пароля будет доступна только операция чтения.");

}  // namespace

void TFmainWin::SetUpExchange() {
    transports_ = links::CreateTransports();
    udp_ = std::make_unique<links::UdpLink>(*transports_.udp);
    driver_ = std::make_unique<links::ExchangeDriver>(State, *this, *udp_, *transports_.serial);
    // The component's events, each caught like any event of the window.
    udp_->OnDataReceived = [this](int n, const QString& from, int port) {
        platform::Guarded([&] { NMUDP1DataReceived(n, from, port); });
    };
    // Not guarded: a failure here belongs to the send that asked.
    udp_->OnInvalidHost = [this](bool& handled) { NMUDP1InvalidHost(handled); };
    // The port closed itself, its device gone: the open button no longer stays down, so that
    // one click reopens it.
    transports_.serial->onVanished = [this] { ui->SBOpenPort->setChecked(false); };
    MakeSpeedButtonAccessible(ui->SBOpenPort);
    MakeSpeedButtonAccessible(ui->SBClosePort);
}

// The About box and the two settings dialogs are windows of their own, built when first used:
// the serial dialog then gathers its device list.
void TFmainWin::SetUpDialogs() {
    comPortDlg_.SetUp([this](TCOMportDlg& dialog) {
        forms::Bind(this, &dialog, &TCOMportDlg::PortPicked, &TFmainWin::SerialPortPicked);
        forms::Bind(this, &dialog, &TCOMportDlg::Confirmed, &TFmainWin::SerialLinkConfirmed);
        forms::Bind(this, &dialog, &TCOMportDlg::Closed, &TFmainWin::SerialDialogClosed);
    });
    lanPortDlg_.SetUp([this](TLANportDlg& dialog) {
        forms::Bind(this, &dialog, &TLANportDlg::Confirmed, &TFmainWin::LanLinkConfirmed);
    });
}

// ---- Services of the exchange driver ----

void TFmainWin::ArmTimer1() {
    Timer1.SetInterval(500);
    Timer1.SetEnabled(true);
}

void TFmainWin::ShowMessage(const QString& text) {
    platform::ShowMessage(text);
}

links::LanEndpoint TFmainWin::RemoteEndpoint() const {
    return {lanPortDlg_->HostText(), lanPortDlg_->PortText()};
}

// ---- The UDP component's events ----

void TFmainWin::NMUDP1DataReceived(int /*numberBytes*/, const QString& fromIP, int /*port*/) {
    const auto last = NMUDP1().LastSendAddress();
    if (!last || fromIP != QString::fromStdString(ntp::FormatIpv4(*last)))
        return;  // not the clock's answer
    // numberBytes is the length of the datagram being handled.
    if (ntp::TakeLanDatagram(State, NMUDP1().CurrentDatagram()) == ntp::DatagramIntake::TooLong) {
        const ntp::ExchangeOutcome refused{ntp::ExchangeOutcome::Kind::BufferTooSmall};
        SetPanelText(StatusPanel::Exchange, platform::FromUtf8(*ntp::TextsOf(refused).panel1));
    }
}

void TFmainWin::NMUDP1InvalidHost(bool& handled) {
    QString host = NMUDP1().RemoteHost();
    if (platform::Messages().InputQuery(QStringLiteral("Invalid host"),
                                        QStringLiteral("Введите правильный IP-адрес: "), host)) {
        NMUDP1().SetRemoteHost(host);
        handled = true;
    }
}

// ---- The LAN dialog ----

// The confirmed password, status panel 0, the LAN link in use, and the password change only
// with a password.
void TFmainWin::LanLinkConfirmed() {
    ntp::SetPassword(State.CurPassword, lanPortDlg_->Password());
    SetPanelText(StatusPanel::Link, lanPortDlg_->LinkPanelText());
    SetLinkMark(ntp::Link::Serial, false);
    SetLinkMark(ntp::Link::Lan, true);
    SetPortButtonsEnabled(false);  // an open serial port stays open
    if (!ntp::PasswordText(State.CurPassword).empty()) {
        ui->CBchgPass->setEnabled(true);
    } else {
        DisablePasswordChange();
        platform::ShowMessage(kReadOnlyWarning);
    }
}

// ---- The serial dialog and the speed buttons ----

void TFmainWin::OpenSerialPort() {
    links::SerialTransport& port = SerialPort();
    const QString name = comPortDlg_->PortName();
    int openError = 0;
    if (!port.IsOpen() && !port.Open(name)) openError = port.OpenErrorCode();
    if (!port.GetState(State.PortDcb)) {
        // Beside the message, what the operator can do about a device that may not be used.
        const QString note = links::OpenFailureNote(openError);
        platform::ShowMessage(QStringLiteral("Не удалось открыть порт ") + name +
                              (note.isEmpty() ? QString() : u'\n' + note));
    }
    comPortDlg_->ShowLineSettings(State.PortDcb);
}

void TFmainWin::SerialPortPicked() {
    OpenSerialPort();
    SerialPort().GetTimeouts(State.PortTimeouts);
}

// Applies the chosen line settings and the time-outs of their speed, and makes the serial link
// the link in use. A speed that is no whole number changes nothing; a speed of 0 stops after the
// status panel.
void TFmainWin::SerialLinkConfirmed() {
    links::SerialTransport& port = SerialPort();
    const ntp::SerialLineSettings chosen = comPortDlg_->ChosenLineSettings();
    State.PortDcb = chosen;
    if (!port.SetState(State.PortDcb)) {
        // A port that is not open (its device gone, held by another program) says why.
        const QString note =
            port.IsOpen() ? QString() : links::OpenFailureNote(port.OpenErrorCode());
        platform::ShowMessage(
            QStringLiteral("Значения параметров недопустимые\nУстановка не произведена") +
            (note.isEmpty() ? QString() : u'\n' + note));
    }
    SetPanelText(StatusPanel::Link, comPortDlg_->PortSettingsText());
    State.PortTimeouts = ntp::ComputeSerialTimeouts(chosen.BaudRate);
    if (!port.SetTimeouts(State.PortTimeouts)) {
        platform::ShowMessage(QStringLiteral(
            "Значения временных параметров недопустимые\n Установка не произведена"));
    }
    SetLinkMark(ntp::Link::Lan, false);
    SetLinkMark(ntp::Link::Serial, true);
    SetPortButtonsEnabled(true);
    DisablePasswordChange();
}

void TFmainWin::SerialDialogClosed() {
    SerialPort().Close();
}

// Reopens the port named in the serial dialog; its settings and time-outs are not applied again.
void TFmainWin::SBOpenPortClick() {
    OpenSerialPort();
    SetPanelText(StatusPanel::Link, comPortDlg_->PortSettingsText());
}

void TFmainWin::SBClosePortClick() {
    SerialPort().Close();
}
