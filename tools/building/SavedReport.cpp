/*
 * Saves the list of clocks as CSV or JSON. Both forms pass each row through ResultOf, so rows that
 * were not asked appear too, and values read earlier fill in where the last action brought none.
 * SaveReport picks the form by the path's ending and builds the whole report in memory before it
 * opens the file.
 */
#include "building/SavedReport.h"

#include <QSaveFile>

#include "fleet/Csv.h"
#include "fleet/Report.h"
#include "fleet/Text.h"

namespace building {

namespace {

constexpr char kSeparator = ';';

// The row as the tool's results hold it: its last result with the values last read.
fleet::TargetResult ResultOf(const Row& row) {
    // A copy, so that filling in the target and values below leaves the row itself as it was.
    fleet::TargetResult r = row.result ? *row.result : fleet::TargetResult{};
    r.target = row.target.Name();
    if (!row.result) {
        r.kind = fleet::ResultKind::NotStarted;
        r.detail = "not asked";
    }
    // Values that came with the last result win over those kept in the row.
    if (!r.values) r.values = row.values;
    return r;
}

// The fields as one line of the file.
std::string Line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += kSeparator;
        line += fleet::CsvField(fields[i]);
    }
    return line + "\r\n";
}

}  // namespace

QByteArray ReportCsv(const std::vector<Row>& rows) {
    std::string text = "\xEF\xBB\xBF";  // a spreadsheet then reads it as UTF-8
    std::vector<std::string> fields{"name", "target", "result", "detail"};
    for (const fleet::ParameterInfo& p : fleet::kParameters) fields.emplace_back(p.key);
    fields.emplace_back("differences");
    text += Line(fields);
    for (const Row& row : rows) {
        const fleet::TargetResult r = ResultOf(row);
        // The result column stays empty for a row without a result, although ResultOf gave it the
        // kind NotStarted; the test is therefore on row.result and not on r.
        fields = {fleet::EscapedControls(row.name), fleet::EscapedControls(r.target),
                  row.result ? fleet::ResultName(r.kind) : "",
                  r.Succeeded() ? std::string() : fleet::EscapedControls(r.detail)};
        // A parameter without a value still adds an empty field, or the later ones would slip out
        // from under their headers.
        for (std::size_t i = 0; i < fleet::kParameterCount; ++i) {
            const bool known = r.values && r.values->values[i];
            fields.push_back(known ? fleet::FormatValue(i, *r.values->values[i]) : std::string());
        }
        fields.push_back(fleet::DifferencesLine(r));
        text += Line(fields);
    }
    return QByteArray::fromStdString(text);
}

QByteArray ReportJson(const std::vector<Row>& rows) {
    std::vector<fleet::TargetResult> results;
    results.reserve(rows.size());
    for (const Row& row : rows) results.push_back(ResultOf(row));
    QByteArray bytes;
    fleet::WriteJson(
        [&bytes](std::string_view piece) {
            bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
        },
        results);
    return bytes;
}

QString SaveReport(const QString& path, const std::vector<Row>& rows) {
    const bool json = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    const QByteArray bytes = json ? ReportJson(rows) : ReportCsv(rows);
    // The CSV has at least its byte-order mark and header, so this can catch the JSON form alone.
    if (bytes.isEmpty()) return QStringLiteral("не удалось составить отчёт");
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit(). A failed open, a
    // short write or a failed commit therefore leaves an existing report untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return file.errorString();
    }
    return {};
}

}  // namespace building
