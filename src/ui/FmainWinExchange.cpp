// The main window's exchange handlers: the Save button of the clock's address, the bulk operations,
// the password change and the evaluation timers.
#include <QComboBox>
#include <QLineEdit>
#include <QThread>
#include <array>

#include "platform/Cp1251.h"
#include "platform/ExceptionDisplay.h"
#include "platform/Messages.h"
#include "protocol/DottedAddress.h"
#include "protocol/Errors.h"
#include "protocol/Evaluation.h"
#include "protocol/Frames.h"
#include "protocol/Password.h"
#include "protocol/ReadAllDecoding.h"
#include "ui/FmainWin.h"
#include "ui/LANportDlg.h"
#include "ui/PasswordInput.h"
#include "ui_FmainWin.h"

using platform::FromCp1251;
using platform::FromUtf8;
using platform::ToCp1251;

namespace {

std::string Text(const QLineEdit* edit) {
    return ToCp1251(edit->text());
}

}  // namespace

bool TFmainWin::Exchange() {
    Driver().SendCommand();
    if (!State.SentFlag) return false;
    Driver().ReceiveReply();
    return true;
}

// ---- The Save buttons ----

void TFmainWin::BMemoClkClick() {
    const std::string octets[] = {Text(ui->Eclk1), Text(ui->Eclk2), Text(ui->Eclk3),
                                  Text(ui->Eclk4)};
    // On the LAN link later exchanges go to the clock's new address, whatever the clock answers.
    if (!Save(ntp::Command::Clock) || !LinkMarked(ntp::Link::Lan)) return;
    LanPortDialog().SetHostText(
        FromCp1251(ntp::DottedAddressFromOctets(octets[0], octets[1], octets[2], octets[3])));
    SetPanelText(StatusPanel::Link, LanPortDialog().LinkPanelText());
}

// ---- Bulk operations ----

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
    // The table stands in frame order.
    std::array<std::string, ntp::kParameterCount> payloads;
    for (std::size_t i = 0; i < payloads.size(); ++i) payloads[i] = Payload(parameters_[i]);

    State.WriteAllActive = 1;
    if (LinkMarked(ntp::Link::Serial)) {
        State.WriteAllLeft = ntp::kParameterCount;
        State.SentTotal = 0;
        // The Save buttons' handlers, CmdPause after each but the last.
        for (std::size_t i = 0; i < parameters_.size(); ++i) {
            SaveClick(parameters_[i]);
            if (i + 1 < parameters_.size()) QThread::msleep(ntp::ExchangeState::CmdPause);
        }
    } else if (LinkMarked(ntp::Link::Lan)) {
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
    const ntp::ExchangeOutcome outcome = ntp::EvaluateExchange(State, link, lastWrite);
    const ntp::Verdict verdict = ntp::TextsOf(outcome);
    if (verdict.panel1) SetPanelText(StatusPanel::Exchange, FromUtf8(*verdict.panel1));
    if (verdict.passwordConfirmed) LanPortDialog().ClearPasswordField();
    if (verdict.message) {
        QString message = FromUtf8(*verdict.message);
        // The clock may have answered to the local port, which another program holds.
        if (outcome.kind == ntp::ExchangeOutcome::Kind::NoReply && NMUDP1().LocalPortTaken()) {
            message += QString::fromStdString(ntp::LocalPortTakenNoReplyText());
        }
        platform::ShowMessage(message);
    }
    // A modal box runs the event loop: a late datagram may have set ReplyFlag meanwhile.
    if (State.DecodePending && State.ReplyFlag) {
        ApplyDecoding(ntp::DecodeReadAllReply(State, LinkInUse()));
        State.DecodePending = 0;
    }
    State.ReplyFlag = 0;
    Timer2.SetInterval(2000);
    Timer2.SetEnabled(true);
}

void TFmainWin::Timer2Timer() {
    Timer2.SetEnabled(false);
    SetPanelText(StatusPanel::Exchange, FromUtf8(ntp::kIdleText));
}
