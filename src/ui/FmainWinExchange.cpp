// The main window's exchange handlers: the twelve Save buttons, the bulk operations, the password
// change, the evaluation timers, the UDP component's events and the serial speed buttons.
#include <QComboBox>
#include <QLineEdit>
#include <QThread>
#include <array>

#include "ui/COMportDlg.h"
#include "ui/LANportDlg.h"
#include "platform/Cp1251.h"
#include "platform/ExceptionDisplay.h"
#include "platform/Messages.h"
#include "protocol/Errors.h"
#include "protocol/Evaluation.h"
#include "protocol/Extraction.h"
#include "protocol/Frames.h"
#include "protocol/Password.h"
#include "protocol/ReadAllDecoding.h"
#include "ui/CSpinEdit.h"
#include "ui/FmainWin.h"
#include "ui/PasswordInput.h"
#include "ui_COMportDlg.h"
#include "ui_FmainWin.h"
#include "ui_LANportDlg.h"

using platform::FromCp1251;
using platform::FromUtf8;
using platform::ToCp1251;

namespace {

std::string Text(const QLineEdit* edit) {
    return ToCp1251(edit->text());
}
std::string Text(const QComboBox* combo) {
    return ToCp1251(combo->currentText());
}

}  // namespace

// ---- The links ----

void TFmainWin::SetUpExchange() {
    transports_ = links::CreateTransports();
    udp_ = std::make_unique<links::UdpLink>(*transports_.udp);
    driver_ = std::make_unique<links::ExchangeDriver>(State, *this, *udp_, *transports_.serial);
    // The component's events, each caught like any event of the window.
    udp_->OnDataSend = [this] { platform::Guarded([this] { NMUDP1DataSend(); }); };
    udp_->OnDataReceived = [this](int n, const QString& from, int port) {
        platform::Guarded([&] { NMUDP1DataReceived(n, from, port); });
    };
    // Not guarded: a failure here belongs to the send that asked.
    udp_->OnInvalidHost = [this](bool& handled) { NMUDP1InvalidHost(handled); };
}

// ---- Operator services of the exchange driver ----

void TFmainWin::ArmTimer1() {
    Timer1.SetInterval(500);
    Timer1.SetEnabled(true);
}

void TFmainWin::ShowMessage(const QString& text) {
    platform::ShowMessage(text);
}

QString TFmainWin::RemoteHostText() const {
    return LANportDlg->ui->Eaddr->text();
}
QString TFmainWin::RemotePortText() const {
    return LANportDlg->ui->Eport->text();
}

// ---- Frames from the fields ----

std::string TFmainWin::Payload(ntp::Command command) const {
    using ntp::Command;
    const auto address = [](QLineEdit* a, QLineEdit* b, QLineEdit* c, QLineEdit* d) {
        return ntp::EncodeAddress(Text(a), Text(b), Text(c), Text(d));
    };
    try {
        switch (command) {
            case Command::Gateway:
                return address(ui->Egate1, ui->Egate2, ui->Egate3, ui->Egate4);
            case Command::Mask:
                return address(ui->Emask1, ui->Emask2, ui->Emask3, ui->Emask4);
            case Command::Clock:
                return address(ui->Eclk1, ui->Eclk2, ui->Eclk3, ui->Eclk4);
            case Command::Server:
                return address(ui->Esvr1, ui->Esvr2, ui->Esvr3, ui->Esvr4);
            case Command::SecondCorrection:
                return ntp::EncodeSigned(Text(ui->CBSecErr));
            case Command::SyncPeriod:
                return ntp::EncodeZeroPadded(Text(ui->Esync), 5);
            case Command::DcfTimeout:
                return ntp::EncodeZeroPadded(Text(ui->Edcf), 5);
            case Command::TimeZone:
                return ntp::EncodeSigned(Text(ui->CBTzone));
            case Command::DayTime:
                return ntp::EncodeTimeOfDay(ui->CSpinEHDT->Value(), ui->CSpinEMDT->Value(),
                                            ui->CSpinESDT->Value());
            case Command::NightTime:
                return ntp::EncodeTimeOfDay(ui->CSpinEHNT->Value(), ui->CSpinEMNT->Value(),
                                            ui->CSpinESNT->Value());
            case Command::TimeInterval:
                return ntp::EncodeZeroPadded(Text(ui->CBTimeInt), 3);
            case Command::DateInterval:
                return ntp::EncodeZeroPadded(Text(ui->CBDateInt), 3);
            default:
                return {};
        }
    } catch (const ntp::FrameError& e) {
        // Name the field, so the operator knows what to correct; nothing is sent.
        throw ntp::FrameError(QStringLiteral("Поле «%1»: %2")
                                  .arg(FieldLabel(command), QString::fromUtf8(e.what()))
                                  .toStdString());
    }
}

QString TFmainWin::FieldLabel(ntp::Command command) const {
    using ntp::Command;
    switch (command) {
        case Command::Gateway:
            return ui->LGate->text();
        case Command::Mask:
            return ui->LMask->text();
        case Command::Clock:
            return ui->LClock->text();
        case Command::Server:
            return ui->LServer->text();
        case Command::SecondCorrection:
            return ui->LSecErr->text();
        case Command::SyncPeriod:
            return ui->LSyncInt->text();
        case Command::DcfTimeout:
            return ui->LDCFout->text();
        case Command::TimeZone:
            return ui->LTZone->text();
        case Command::DayTime:
            return ui->LDayTime->text();
        case Command::NightTime:
            return ui->LNighTime->text();
        case Command::TimeInterval:
            return ui->LTimeInt->text();
        case Command::DateInterval:
            return ui->LDateInt->text();
        default:
            return {};
    }
}

bool TFmainWin::Exchange() {
    Driver().SendCommand();
    if (!State.SentFlag) return false;
    Driver().ReceiveReply();
    return true;
}

bool TFmainWin::Save(ntp::Command command) {
    const std::string payload = Payload(command);
    ntp::BuildCommandFrame(State, ntp::KindByte(command, ui->CBeeSave->isChecked()), command,
                           payload);
    return Exchange();
}

// ---- The twelve Save buttons ----

void TFmainWin::BMemoGateClick() {
    Save(ntp::Command::Gateway);
}
void TFmainWin::BMemoMaskClick() {
    Save(ntp::Command::Mask);
}
void TFmainWin::BMemoSvrClick() {
    Save(ntp::Command::Server);
}
void TFmainWin::BMemoCorClick() {
    Save(ntp::Command::SecondCorrection);
}
void TFmainWin::BMemoSyncClick() {
    Save(ntp::Command::SyncPeriod);
}
void TFmainWin::BMemoDCFClick() {
    Save(ntp::Command::DcfTimeout);
}
void TFmainWin::BMemoTZClick() {
    Save(ntp::Command::TimeZone);
}
void TFmainWin::BMemoTdayClick() {
    Save(ntp::Command::DayTime);
}
void TFmainWin::BMemoTnightClick() {
    Save(ntp::Command::NightTime);
}
void TFmainWin::BMemoItimeClick() {
    Save(ntp::Command::TimeInterval);
}
void TFmainWin::BMemoIdateClick() {
    Save(ntp::Command::DateInterval);
}

void TFmainWin::BMemoClkClick() {
    const std::string octets[] = {Text(ui->Eclk1), Text(ui->Eclk2), Text(ui->Eclk3),
                                  Text(ui->Eclk4)};
    // On the LAN link later exchanges go to the clock's new address, whatever the clock answers.
    if (!Save(ntp::Command::Clock) || !LinkMarked(1)) return;
    LANportDlg->ui->Eaddr->setText(
        FromCp1251(ntp::DottedAddressFromOctets(octets[0], octets[1], octets[2], octets[3])));
    SetPanelText(0, LANportDlg->LinkPanelText());
}

// ---- Bulk operations ----

void TFmainWin::SaveHandler(ntp::Command command) {
    using ntp::Command;
    switch (command) {
        case Command::Gateway:
            BMemoGateClick();
            break;
        case Command::Mask:
            BMemoMaskClick();
            break;
        case Command::Clock:
            BMemoClkClick();
            break;
        case Command::Server:
            BMemoSvrClick();
            break;
        case Command::SecondCorrection:
            BMemoCorClick();
            break;
        case Command::SyncPeriod:
            BMemoSyncClick();
            break;
        case Command::DcfTimeout:
            BMemoDCFClick();
            break;
        case Command::TimeZone:
            BMemoTZClick();
            break;
        case Command::DayTime:
            BMemoTdayClick();
            break;
        case Command::NightTime:
            BMemoTnightClick();
            break;
        case Command::TimeInterval:
            BMemoItimeClick();
            break;
        case Command::DateInterval:
            BMemoIdateClick();
            break;
        default:
            break;
    }
}

void TFmainWin::BRdAllClick() {
    ntp::BuildCommandFrame(State, ntp::KindByte(ntp::Command::ReadAll, false),
                           ntp::Command::ReadAll, "");
    State.ReadAllActive = 1;
    State.DecodePending = 1;
    Exchange();
}

void TFmainWin::BSetDefClick() {
    ntp::BuildCommandFrame(State,
                           ntp::KindByte(ntp::Command::SetDefaults, ui->CBeeSave->isChecked()),
                           ntp::Command::SetDefaults, "");
    State.DefaultsActive = 1;
    Exchange();
}

void TFmainWin::BWrAllClick() {
    // Every field is encoded first: a field that no frame can carry stops the write-all before
    // anything is sent or any flag is set, instead of leaving the serial countdown unfinished.
    std::array<std::string, 12> payloads;
    for (std::size_t i = 0; i < payloads.size(); ++i)
        payloads[i] = Payload(ntp::kParameterOrder[i]);

    State.WriteAllActive = 1;
    if (LinkMarked(0)) {
        State.WriteAllLeft = 12;
        State.SentTotal = 0;
        // The twelve Save handlers in frame order, CmdPause after each but the last.
        for (std::size_t i = 0; i < ntp::kParameterOrder.size(); ++i) {
            SaveHandler(ntp::kParameterOrder[i]);
            if (i + 1 < ntp::kParameterOrder.size()) {
                QThread::msleep(ntp::ExchangeState::CmdPause);
            }
        }
    } else if (LinkMarked(1)) {
        ntp::BuildWriteAllFrame(State, ntp::WriteAllKindByte(ui->CBeeSave->isChecked()), payloads);
        Exchange();
    }
}

// ---- Password change ----

void TFmainWin::BchgPassClick() {
    if (!ui->CBchgPass->isChecked()) return;
    if (ntp::PasswordText(State.CurPassword).empty()) {
        platform::ShowMessage(QStringLiteral("Ошибка: введите действующий пароль!"));
        return;
    }
    const std::string newPassword = forms::ScreenedPassword(ui->EnewPass->text());
    ntp::SetPassword(State.NewPassword, newPassword);
    if (newPassword.empty()) {
        platform::ShowMessage(QStringLiteral("Введите новый пароль!"));
        return;
    }
    const std::string confirmation = forms::ScreenedPassword(ui->EconfPass->text());
    if (confirmation.empty()) {
        platform::ShowMessage(QStringLiteral("Ошибка: подтвердите новый пароль!"));
        return;
    }
    if (confirmation != newPassword) {
        platform::ShowMessage(QStringLiteral("Ошибка: пароли не совпадают!"));
        return;
    }
    ntp::BuildCommandFrame(State, ntp::KindByte(ntp::Command::Password, ui->CBeeSave->isChecked()),
                           ntp::Command::Password, ntp::EncodePassword(newPassword));
    Exchange();
}

// ---- Evaluation ----

void TFmainWin::Timer1Timer() {
    Timer1.SetEnabled(false);
    const ntp::Link link = LinkInUse();
    const ntp::SerialWriteResult lastWrite =
        link == ntp::Link::Serial ? Driver().LastSerialWrite() : ntp::SerialWriteResult{};
    const ntp::Verdict verdict = ntp::EvaluateExchange(State, link, lastWrite);
    if (verdict.panel1) SetPanelText(1, FromUtf8(*verdict.panel1));
    if (verdict.passwordConfirmed) LANportDlg->ui->Epass->setText(QString());
    if (verdict.message) platform::ShowMessage(FromUtf8(*verdict.message));
    // A modal box runs the event loop: a late datagram may have set ReplyFlag meanwhile.
    if (State.DecodePending && State.ReplyFlag) {
        ApplyDecoding(ntp::DecodeReadAllReply(State, LinkInUse()));
        State.DecodePending = 0;
    }
    State.ReplyFlag = 0;
    Timer2.SetInterval(2000);
    Timer2.SetEnabled(true);
}

void TFmainWin::ApplyDecoding(const ntp::ReadAllDecoding& decoding) {
    for (const ntp::FieldAssignment& a : decoding.assignments) {
        QWidget* field = findChild<QWidget*>(QString::fromStdString(a.field));
        if (!field) continue;
        switch (a.kind) {
            case ntp::FieldAssignment::Kind::Text:
                // Setting the text runs the field's change handler; its error is shown there.
                static_cast<QLineEdit*>(field)->setText(FromCp1251(a.text));
                break;
            case ntp::FieldAssignment::Kind::ItemIndex:
                static_cast<QComboBox*>(field)->setCurrentIndex(a.value);
                break;
            case ntp::FieldAssignment::Kind::SpinValue:
                static_cast<TCSpinEdit*>(field)->setValue(a.value);
                break;
        }
    }
    // A value the conversion refused ends the evaluation here, in the exception display.
    if (decoding.error) throw *decoding.error;
}

void TFmainWin::Timer2Timer() {
    Timer2.SetEnabled(false);
    SetPanelText(1, QStringLiteral("Ожидание"));
}

// ---- The UDP component's events ----

void TFmainWin::NMUDP1DataSend() {
    State.SentFlag = 1;
}

void TFmainWin::NMUDP1DataReceived(int numberBytes, const QString& fromIP, int /*port*/) {
    const auto last = NMUDP1().LastSendAddress();
    if (!last || fromIP != links::UdpLink::FormatIpv4(*last)) return;  // not the clock's answer
    if (numberBytes > 1023) {
        SetPanelText(1,
                     QStringLiteral("Ошибка передачи: буфер слишком мал для принятого сообщения"));
        return;
    }
    NMUDP1().ReadBuffer(State.RecvBuf.data(), static_cast<std::size_t>(numberBytes));
    if (numberBytes > 0) State.ReplyFlag = 1;
    if (State.ReplyFlag) ntp::ExtractLanReply(State);
}

void TFmainWin::NMUDP1InvalidHost(bool& handled) {
    QString host = NMUDP1().RemoteHost();
    if (platform::Messages().InputQuery(QStringLiteral("Invalid host"),
                                        QStringLiteral("Введите правильный IP-адрес: "), host)) {
        NMUDP1().SetRemoteHost(host);
        handled = true;
    }
}

// ---- Serial speed buttons ----

// Reopens the port named in the serial dialog; its settings and time-outs are not applied again.
void TFmainWin::SBOpenPortClick() {
    COMportDlg->OpenChosenPort();
    SetPanelText(0, COMportDlg->PortSettingsText());
}

void TFmainWin::SBClosePortClick() {
    SerialPort().Close();
}
