/*
 * Turns the bytes of a file into rows for the table, from either a plan or a plain list of hosts.
 * ReadRowsFile checks the size and passes the bytes to RowsOfText, which decodes them, lets IsPlan
 * choose the format and runs the matching fleet reader. The rows start with no result and no
 * values.
 */
#include "building/RowsFile.h"

#include <QFile>

#include "fleet/Csv.h"
#include "fleet/Plan.h"
#include "fleet/Record.h"
#include "fleet/Request.h"
#include "fleet/Text.h"

namespace building {

namespace {

// Whether the text is a plan: its first line that is no comment is a header naming
// clock_address.
bool IsPlan(std::string_view text) {
    for (const std::string_view line : fleet::TextLines(text)) {
        if (line.empty() || line.front() == '#') continue;
        const auto fields = fleet::SplitCsvLine(line, fleet::SeparatorOf(line));
        if (!fields) return false;
        for (const std::string& f : *fields) {
            if (f == fleet::kParameters[fleet::kClockAddressIndex].key) return true;
        }
        // The first line with content settles it; a header further down does not make the text a
        // plan.
        return false;
    }
    return false;
}

}  // namespace

std::vector<Row> RowsOfText(const QByteArray& bytes, std::uint16_t port, bool* isPlan) {
    const fleet::SheetText sheet = fleet::DecodeSheet(bytes);
    // The view points into sheet.utf8, so sheet has to live until the parsing is done.
    const std::string_view text(sheet.utf8.constData(),
                                static_cast<std::size_t>(sheet.utf8.size()));
    std::vector<Row> rows;
    const bool plan = IsPlan(text);
    // Set before anything is parsed, so the caller knows the format even when a FileError follows.
    if (isPlan) *isPlan = plan;
    if (plan) {
        const fleet::Plan plan = fleet::ReadPlan(text, {});
        if (!plan.problems.empty()) {
            const fleet::PlanProblem& p = plan.problems.front();
            std::string line = p.line ? "строка " + std::to_string(p.line) + ": " : "";
            // The message gives the first problem in full and counts the others: three problems
            // end it with "(и ещё 2)".
            throw FileError("план: " + line + p.text +
                            (plan.problems.size() > 1
                                 ? " (и ещё " + std::to_string(plan.problems.size() - 1) + ")"
                                 : ""));
        }
        rows.reserve(plan.rows.size());
        for (const fleet::PlanRow& r : plan.rows) {
            rows.push_back({r.name, {fleet::FormatIpv4(r.Address()), port}, std::nullopt, {}});
        }
        return rows;
    }
    try {
        const std::vector<fleet::Target> targets = fleet::ParseHostsText(text, port);
        rows.reserve(targets.size());
        for (const fleet::Target& t : targets) rows.push_back({{}, t, std::nullopt, {}});
    } catch (const fleet::TargetError& e) {
        throw FileError(std::string("список адресов: ") + e.what());
    }
    if (rows.empty()) throw FileError("в файле нет ни одного адреса");
    return rows;
}

std::vector<Row> ReadRowsFile(const QString& path, std::uint16_t port, bool* isPlan) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileError(file.errorString().toStdString());
    // Checked before reading, so an oversized file is not loaded; a size equal to the bound is
    // accepted.
    if (file.size() > fleet::kHostsBound) throw FileError("файл слишком велик для списка часов");
    return RowsOfText(file.readAll(), port, isPlan);
}

}  // namespace building
