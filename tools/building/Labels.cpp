#include "building/Labels.h"

#include <QFile>
#include <QXmlStreamReader>
#include <array>
#include <map>

#include "fleet/Parameters.h"

namespace building {

namespace {

// The object name of each parameter's label in the main window's form, in the order of the
// parameter table.
constexpr std::array<const char*, fleet::kParameterCount> kLabelNames = {
    "LGate",   "LMask",  "LClock",   "LServer",   "LSecErr",  "LSyncInt",
    "LDCFout", "LTZone", "LDayTime", "LNighTime", "LTimeInt", "LDateInt",
};
static_assert(fleet::kParameters[8].command == ntp::Command::DayTime &&
                  fleet::kParameters[10].command == ntp::Command::TimeInterval,
              "the label names stand in the order of the parameter table");

// The text of every QLabel of the form, by object name.
std::map<QString, QString> FormLabels() {
    std::map<QString, QString> labels;
    QFile form(QStringLiteral(":/building/MainForm.xml"));
    if (!form.open(QIODevice::ReadOnly)) return labels;
    QXmlStreamReader xml(&form);
    QString label;  // the QLabel being read
    int depth = 0;  // of the elements inside it
    bool text = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (!label.isEmpty()) ++depth;
            if (xml.name() == u"widget" &&
                xml.attributes().value(QStringLiteral("class")) == u"QLabel") {
                label = xml.attributes().value(QStringLiteral("name")).toString();
                depth = 0;
            } else if (!label.isEmpty() && depth == 1 && xml.name() == u"property") {
                text = xml.attributes().value(QStringLiteral("name")) == u"text";
            } else if (text && xml.name() == u"string") {
                labels[label] = xml.readElementText();
                text = false;
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement && !label.isEmpty()) {
            if (depth == 0)
                label.clear();
            else
                --depth;
        }
    }
    return labels;
}

}  // namespace

const QString& ParameterLabel(std::size_t index) {
    static const std::array<QString, fleet::kParameterCount> labels = [] {
        const std::map<QString, QString> form = FormLabels();
        std::array<QString, fleet::kParameterCount> out;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto found = form.find(QString::fromLatin1(kLabelNames[i]));
            // Never without a name: the profile key stands in should the form lack the label.
            out[i] = found != form.end() ? found->second
                                         : QString::fromLatin1(fleet::kParameters[i].key);
        }
        return out;
    }();
    return labels.at(index);
}

QString KindText(fleet::ResultKind kind) {
    using K = fleet::ResultKind;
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
    std::map<fleet::ResultKind, std::size_t> counts;
    for (const fleet::TargetResult& r : results) ++counts[r.kind];
    QStringList parts;
    for (const auto& [kind, n] : counts) parts << KindText(kind) + QStringLiteral(": %1").arg(n);
    return parts.join(QStringLiteral(", "));
}

}  // namespace building
