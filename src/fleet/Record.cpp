#include "fleet/Record.h"

#include <QDateTime>

#include "fleet/Csv.h"
#include "fleet/Profile.h"
#include "fleet/Targets.h"
#include "fleet/Text.h"

namespace fleet {

namespace {

// row, name, address, time, link, the twelve parameters, result, detail.
constexpr std::size_t kLeading = 5;
constexpr std::size_t kColumns = kLeading + kParameterCount + 2;

std::vector<std::string> HeaderFields() {
    std::vector<std::string> h = {"row", "name", "address", "time", "link"};
    for (const ParameterInfo& p : kParameters) h.emplace_back(p.key);
    h.emplace_back("result");
    h.emplace_back("detail");
    return h;
}

}  // namespace

std::string RecordHeader() {
    std::string line;
    for (const std::string& f : HeaderFields()) line += (line.empty() ? "" : ",") + f;
    return line;
}

std::string RecordLine(const RecordEntry& e) {
    std::string line = std::to_string(e.row) + ',' + CsvField(e.name) + ',' + CsvField(e.address) +
                       ',' + CsvField(e.time) + ',' + CsvField(e.link);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        line += ',';
        if (e.values && e.values->values[i]) line += FormatValue(i, *e.values->values[i]);
    }
    return line + ',' + ResultName(e.result) + ',' + CsvField(e.detail);
}

std::vector<RecordEntry> ReadRecord(std::string_view text) {
    const std::vector<std::string_view> lines = TextLines(text);
    std::vector<RecordEntry> entries;
    if (lines.empty()) return entries;
    const auto header = SplitCsvLine(lines.front());
    if (!header || *header != HeaderFields()) {
        throw ValueError("line 1: not a commissioning record (its header is not \"" +
                         RecordHeader().substr(0, 40) + "...\")");
    }
    for (std::size_t l = 1; l < lines.size(); ++l) {
        if (lines[l].empty()) continue;
        const auto fields = SplitCsvLine(lines[l]);
        const std::string where = "line " + std::to_string(l + 1) + ": ";
        if (!fields || fields->size() != kColumns) {
            throw ValueError(where + "not a line of a commissioning record");
        }
        RecordEntry e;
        const std::string& row = (*fields)[0];
        if (row.empty() || row.size() > 9 ||
            row.find_first_not_of("0123456789") != std::string::npos) {
            throw ValueError(where + "the row '" + EscapedControls(row) + "' is not a number");
        }
        e.row = std::stoul(row);
        e.name = (*fields)[1];
        e.address = (*fields)[2];
        e.time = (*fields)[3];
        e.link = (*fields)[4];
        ParameterSet values;
        for (std::size_t i = 0; i < kParameterCount; ++i) {
            const std::string& v = (*fields)[kLeading + i];
            if (v.empty()) continue;
            try {
                values.values[i] = ParseValue(i, v);
            } catch (const ValueError& error) {
                throw ValueError(where + error.what());
            }
        }
        if (values.Count() > 0) e.values = values;
        const std::string& result = (*fields)[kLeading + kParameterCount];
        const std::optional<ResultKind> kind = ResultKindNamed(result);
        if (!kind) {
            throw ValueError(where + "the result '" + EscapedControls(result) +
                             "' is not one of a commissioning record");
        }
        e.result = *kind;
        e.detail = (*fields)[kLeading + kParameterCount + 1];
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<bool> DoneRows(const Plan& plan, const std::vector<RecordEntry>& record) {
    std::vector<bool> done(plan.rows.size(), false);
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        const PlanRow& row = plan.rows[r];
        const std::string address = FormatIpv4(row.Address());
        for (const RecordEntry& e : record) {
            if (!e.Done()) continue;
            if (e.name == row.name && e.address != address) {
                throw ValueError("'" + EscapedControls(row.name) + "' was commissioned at " +
                                 EscapedControls(e.address) + " (" + e.time +
                                 "), the plan now says " + address +
                                 ": mend the plan or start a new record");
            }
            if (e.name != row.name && e.address == address) {
                throw ValueError("a clock was put at " + address + " as '" +
                                 EscapedControls(e.name) + "' (" + e.time +
                                 "), the plan now gives it to '" + EscapedControls(row.name) +
                                 "': mend the plan or start a new record");
            }
            if (e.name == row.name) done[r] = true;
        }
    }
    return done;
}

QJsonObject RecordToJson(const RecordEntry& e) {
    QJsonObject o;
    o.insert("row", static_cast<qint64>(e.row));
    o.insert("name", QString::fromStdString(e.name));
    o.insert("address", QString::fromStdString(e.address));
    o.insert("time", QString::fromStdString(e.time));
    o.insert("link", QString::fromStdString(e.link));
    if (e.values) o.insert("parameters", ParametersToJson(*e.values));
    o.insert("result", QString::fromLatin1(ResultName(e.result)));
    if (!e.detail.empty()) o.insert("detail", QString::fromStdString(e.detail));
    return o;
}

std::string UtcNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

}  // namespace fleet
