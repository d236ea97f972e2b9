/*
 * Makes the Russian texts the window shows for parameters and result kinds. A parameter's index
 * leads through kLabelNames to an object name, and FormLabelText finds that name's text in
 * kFormLabels. The compile-time checks tie the list of names to the parameter table and to the
 * form, so ParameterLabel can convert the texts without testing for null.
 */
#include "building/Labels.h"

#include <QStringList>
#include <array>
#include <map>
#include <string_view>

#include "FormLabels.h"
#include "fleet/Parameters.h"

namespace building {

namespace {

// The object name of each parameter's label in the main window's form, in the order of the
// parameter table.
constexpr std::array<const char*, fleet::kParameterCount> kLabelNames = {
    "LGate",   "LMask",  "LClock",   "LServer",   "LSecErr",  "LSyncInt",
    "LDCFout", "LTZone", "LDayTime", "LNighTime", "LTimeInt", "LDateInt",
};
// Pins two places of the list: index 8 beside LDayTime and index 10 beside LTimeInt. Whoever
// reorders the parameter table must reorder kLabelNames with it.
static_assert(fleet::kParameters[8].command == ntp::Command::DayTime &&
                  fleet::kParameters[10].command == ntp::Command::TimeInterval,
              "the label names stand in the order of the parameter table");

// The form's label of that object name; nullptr when it has none.
constexpr const char* FormLabelText(std::string_view name) {
    for (const FormLabel& l : kFormLabels) {
        if (name == l.name) return l.text;
    }
    return nullptr;
}

// Run by the compiler only. If the parameter count grows and kLabelNames does not, the new entry
// is a null pointer, from which no string_view can be made in a constant expression, and the build
// stops.
constexpr bool EveryParameterLabelled() {
    for (const char* name : kLabelNames) {
        if (!FormLabelText(name)) return false;
    }
    return true;
}
static_assert(EveryParameterLabelled(), "the main window's form has a label for every parameter");

}  // namespace

const QString& ParameterLabel(std::size_t index) {
    // Built once, at the first call, so the returned reference stays good until the program ends.
    // An index past the table makes at() throw std::out_of_range.
    static const std::array<QString, fleet::kParameterCount> labels = [] {
        std::array<QString, fleet::kParameterCount> out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = QString::fromUtf8(FormLabelText(kLabelNames[i]));
        return out;
    }();
    return labels.at(index);
}

QString KindText(fleet::ResultKind kind) {
    using K = fleet::ResultKind;
    // Without a default case a compiler can warn about a kind that has no text; such a value gives
    // an empty string.
    switch (kind) {
        case K::Ok:
            return QStringLiteral("в порядке");
        case K::Differ:
            return QStringLiteral("отличается");
        case K::WrongPassword:
            return QStringLiteral("неверный пароль");
        case K::NoAnswer:
            return QStringLiteral("нет ответа");
        case K::BadReply:
            return QStringLiteral("ошибочный ответ");
        case K::Refused:
            return QStringLiteral("отказ");
        case K::NotStarted:
            return QStringLiteral("не начато");
        case K::Interrupted:
            return QStringLiteral("сделано частично");
        case K::Unknown:
            return QStringLiteral("неизвестно");
        case K::Clash:
            return QStringLiteral("адрес занят");
        case K::NotMoved:
            return QStringLiteral("записаны, адрес прежний");
    }
    return {};
}

QString KindCounts(const std::vector<fleet::TargetResult>& results) {
    // The map sorts by the enumerator's value, which gives the order of the text. Kinds that did
    // not occur are left out, and no results give an empty string.
    std::map<fleet::ResultKind, std::size_t> counts;
    for (const fleet::TargetResult& r : results) ++counts[r.kind];
    QStringList parts;
    for (const auto& [kind, n] : counts) parts << KindText(kind) + QStringLiteral(": %1").arg(n);
    return parts.join(QStringLiteral(", "));
}

}  // namespace building
