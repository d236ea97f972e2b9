// The parameters of the main window: their widgets (Save button, label, fields) beside the
// rows of the parameter table, from which the buttons are connected, the payloads read, the
// refusals named, the Save handlers and the write-all run, and the read-all values put into the
// fields.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "platform/Cp1251.h"
#include "protocol/Errors.h"
#include "ui/CSpinEdit.h"
#include "ui/FmainWin.h"
#include "ui_FmainWin.h"

using platform::FromCp1251;
using platform::ToCp1251;

namespace {

// The single-byte text of an edit or of a list field.
std::string Text(const QWidget* field) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(field)) return ToCp1251(edit->text());
    if (const auto* combo = qobject_cast<const QComboBox*>(field)) {
        return ToCp1251(combo->currentText());
    }
    return {};
}

// The value of a spin field, its text taken in first.
int Value(QWidget* field) {
    return static_cast<TCSpinEdit*>(field)->Value();
}

}  // namespace

void TFmainWin::SetUpParameters() {
    using C = ntp::Command;
    const auto row = [](C command) { return ntp::FindParameterRow(command); };
    // The widgets of each parameter, in the order of the parameter table.
    auto rows = std::to_array<Parameter>({
        {row(C::Gateway),
         ui->BMemoGate,
         ui->LGate,
         {ui->Egate1, ui->Egate2, ui->Egate3, ui->Egate4}},
        {row(C::Mask), ui->BMemoMask, ui->LMask, {ui->Emask1, ui->Emask2, ui->Emask3, ui->Emask4}},
        {row(C::Clock),
         ui->BMemoClk,
         ui->LClock,
         {ui->Eclk1, ui->Eclk2, ui->Eclk3, ui->Eclk4},
         &TFmainWin::BMemoClkClick},
        {row(C::Server), ui->BMemoSvr, ui->LServer, {ui->Esvr1, ui->Esvr2, ui->Esvr3, ui->Esvr4}},
        {row(C::SecondCorrection), ui->BMemoCor, ui->LSecErr, {ui->CBSecErr}},
        {row(C::SyncPeriod), ui->BMemoSync, ui->LSyncInt, {ui->Esync}},
        {row(C::DcfTimeout), ui->BMemoDCF, ui->LDCFout, {ui->Edcf}},
        {row(C::TimeZone), ui->BMemoTZ, ui->LTZone, {ui->CBTzone}},
        {row(C::DayTime),
         ui->BMemoTday,
         ui->LDayTime,
         {ui->CSpinEHDT, ui->CSpinEMDT, ui->CSpinESDT}},
        {row(C::NightTime),
         ui->BMemoTnight,
         ui->LNighTime,
         {ui->CSpinEHNT, ui->CSpinEMNT, ui->CSpinESNT}},
        {row(C::TimeInterval), ui->BMemoItime, ui->LTimeInt, {ui->CBTimeInt}},
        {row(C::DateInterval), ui->BMemoIdate, ui->LDateInt, {ui->CBDateInt}},
    });
    static_assert(std::tuple_size_v<decltype(rows)> == ntp::kParameterCount,
                  "every row of the parameter table needs its widgets in the window");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].row != &ntp::kParameters[i]) {
            throw std::logic_error("the window's parameter widgets stand out of the table's order");
        }
    }
    parameters_ = std::move(rows);
}

const TFmainWin::Parameter& TFmainWin::ParameterOf(ntp::Command command) const {
    return *std::find_if(parameters_.begin(), parameters_.end(),
                         [command](const Parameter& p) { return p.row->command == command; });
}

std::string TFmainWin::Payload(const Parameter& parameter) const {
    const std::vector<QWidget*>& f = parameter.fields;
    try {
        switch (parameter.row->encoding) {
            case ntp::Encoding::Address:
                return ntp::EncodeAddress(Text(f[0]), Text(f[1]), Text(f[2]), Text(f[3]));
            case ntp::Encoding::Signed:
                return ntp::EncodeSigned(Text(f[0]));
            case ntp::Encoding::ZeroPadded:
                return ntp::EncodeZeroPadded(Text(f[0]), parameter.row->width);
            case ntp::Encoding::TimeOfDay:
                return ntp::EncodeTimeOfDay(Value(f[0]), Value(f[1]), Value(f[2]));
        }
    } catch (const ntp::FrameError& e) {
        // Name the field, so the operator knows what to correct; nothing is sent.
        throw ntp::FrameError(QStringLiteral("Поле «%1»: %2")
                                  .arg(parameter.label->text(), QString::fromUtf8(e.what()))
                                  .toStdString());
    }
    return {};
}

void TFmainWin::SaveClick(const Parameter& parameter) {
    if (parameter.handler) {
        (this->*parameter.handler)();
    } else {
        Save(parameter.row->command);
    }
}

bool TFmainWin::Save(ntp::Command command) {
    const std::string payload = Payload(ParameterOf(command));
    ntp::BuildCommandFrame(State, ntp::KindByte(command, ui->CBeeSave->isChecked()), command,
                           payload);
    return Exchange();
}

void TFmainWin::ApplyDecoding(const ntp::ReadAllDecoding& decoding) {
    for (const ntp::FieldAssignment& a : decoding.assignments) {
        const std::vector<QWidget*>& fields = ParameterOf(a.command).fields;
        if (a.position < 0 || static_cast<std::size_t>(a.position) >= fields.size()) continue;
        QWidget* field = fields[static_cast<std::size_t>(a.position)];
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
