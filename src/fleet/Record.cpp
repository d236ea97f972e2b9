/*
 * Writes and reads the lines of the commissioning record, and sets them against the plan to tell
 * which rows are finished. A line's columns are fixed by position, so the header, the writer and
 * the reader here have to agree on one order. ReadRecord turns the text into entries, DoneRows
 * checks them against the plan, and RowStates builds on that to give each row its state. The
 * remaining functions give an entry as JSON, the local time, and the conversion of a sheet's bytes
 * to and from UTF-8.
 */
#include "fleet/Record.h"

#include <QDateTime>
#include <QStringDecoder>
#include <algorithm>

#include "fleet/Csv.h"
#include "fleet/Profile.h"
#include "fleet/Targets.h"
#include "fleet/Text.h"
#include "platform/Cp1251.h"

namespace fleet {

namespace {

// row, name, address, time, link, the twelve parameters, result, detail; then volatile,
// version, plan, profile (records written before them end at detail).
constexpr std::size_t kLeading = 5;
// With twelve parameters this is 5 + 12 + 2 = 19, which is both the width of an older record and
// the index of its first later column, "volatile".
constexpr std::size_t kFirstColumns = kLeading + kParameterCount + 2;

// The order here is the file format: RecordLine writes its fields in this order and RecordEntryOf
// picks them by index, so a column added or moved has to change in all three.
std::vector<std::string> HeaderFields() {
    std::vector<std::string> h = {"row", "name", "address", "time", "link"};
    for (const ParameterInfo& p : kParameters) h.emplace_back(p.key);
    for (const char* later : {"result", "detail", "volatile", "version", "plan", "profile"})
        h.emplace_back(later);
    return h;
}

const char* YesNo(const std::optional<bool>& v) {
    return !v ? "" : *v ? "yes" : "no";
}

}  // namespace

std::string RecordHeader(char separator) {
    std::string line;
    for (const std::string& f : HeaderFields()) {
        if (!line.empty()) line += separator;
        line += f;
    }
    return line;
}

// Goes by the number of columns alone; the names are compared in ReadRecord.
bool OlderRecordHeader(std::string_view header) {
    const auto fields = SplitCsvLine(header, SeparatorOf(header));
    return fields && fields->size() == kFirstColumns;
}

// The row is a bare number and is written directly, while the other fields go through CsvField.
// The line comes back without a line end, which the caller adds.
std::string RecordLine(const RecordEntry& e, char separator, bool older) {
    std::string line = std::to_string(e.row);
    const auto add = [&](std::string_view field) {
        line += separator;
        line += CsvField(field);
    };
    for (const std::string* f : {&e.name, &e.address, &e.time, &e.link}) add(*f);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        // A parameter without a value still gets its empty field, otherwise the later columns
        // would shift to the left.
        add(e.values && e.values->values[i] ? FormatValue(i, *e.values->values[i]) : std::string());
    }
    add(ResultName(e.result));
    add(e.detail);
    // Stops at 19 columns, since ReadRecord refuses a line whose width differs from its header's.
    if (older) return line;
    // The column states the opposite of the field: nonVolatile false is written as "yes", and an
    // unset one as an empty field.
    add(YesNo(e.nonVolatile ? std::optional<bool>(!*e.nonVolatile) : std::nullopt));
    for (const std::string* f : {&e.version, &e.plan, &e.profile}) add(*f);
    return line;
}

// Expects the line cut at its '\n', with a '\r' before it still in place.
const char* LineEndOf(std::string_view firstLine) {
    return !firstLine.empty() && firstLine.back() == '\r' ? "\r\n" : "\n";
}

const char* NewRecordLineEnd() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

namespace {

// One line of a record past its header, of the given number of columns; where names the line.
RecordEntry RecordEntryOf(const std::vector<std::string>& fields, std::size_t columns,
                          const std::string& where) {
    RecordEntry e;
    const std::string& row = fields[0];
    // At most nine digits, so the largest row is 999999999 and stoul cannot overflow. The digit
    // check also keeps out the signs and spaces that stoul would accept.
    if (row.empty() || row.size() > 9 || row.find_first_not_of("0123456789") != std::string::npos) {
        throw ValueError(where + "the row '" + EscapedControls(row) + "' is not a number");
    }
    e.row = std::stoul(row);
    e.name = fields[1];
    e.address = fields[2];
    e.time = fields[3];
    e.link = fields[4];
    ParameterSet values;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const std::string& v = fields[kLeading + i];
        if (v.empty()) continue;
        try {
            values.values[i] = ParseValue(i, v);
        } catch (const ValueError& error) {
            // Thrown again with the line in front, as ParseValue does not know where its text came
            // from.
            throw ValueError(where + error.what());
        }
    }
    // Left unset when all the parameter columns are empty, so that RecordToJson leaves out
    // "parameters" instead of giving an empty set.
    if (values.Count() > 0) e.values = values;
    const std::string& result = fields[kLeading + kParameterCount];
    const std::optional<ResultKind> kind = ResultKindNamed(result);
    if (!kind) {
        throw ValueError(where + "the result '" + EscapedControls(result) +
                         "' is not one of a commissioning record");
    }
    e.result = *kind;
    e.detail = fields[kLeading + kParameterCount + 1];
    if (columns > kFirstColumns) {
        const std::string& isVolatile = fields[kFirstColumns];
        // Turned round again from the column's sense; any text other than "yes" or "no" leaves the
        // field unset.
        if (isVolatile == "yes" || isVolatile == "no") e.nonVolatile = isVolatile == "no";
        e.version = fields[kFirstColumns + 1];
        e.plan = fields[kFirstColumns + 2];
        e.profile = fields[kFirstColumns + 3];
    }
    return e;
}

}  // namespace

std::vector<RecordEntry> ReadRecord(std::string_view text) {
    const std::vector<std::string_view> lines = TextLines(text);
    std::vector<RecordEntry> entries;
    if (lines.empty()) return entries;
    const char separator = SeparatorOf(lines.front());
    const auto header = SplitCsvLine(lines.front(), separator);
    const std::vector<std::string> known = HeaderFields();
    // The size is compared first, so std::equal stays within the longer list of known names.
    const bool older = header && header->size() == kFirstColumns &&
                       std::equal(header->begin(), header->end(), known.begin());
    if (!header || (*header != known && !older)) {
        throw ValueError("line 1: not a commissioning record (its header is not \"" +
                         RecordHeader().substr(0, 40) + "...\")");
    }
    // The header sets the width for the whole file: lines of 19 and of 23 columns cannot stand in
    // one record.
    const std::size_t columns = header->size();
    for (std::size_t l = 1; l < lines.size(); ++l) {
        if (lines[l].empty()) continue;
        const auto fields = SplitCsvLine(lines[l], separator);
        const std::string where = "line " + std::to_string(l + 1) + ": ";
        if (!fields || fields->size() != columns) {
            throw ValueError(where + "not a line of a commissioning record");
        }
        entries.push_back(RecordEntryOf(*fields, columns, where));
    }
    return entries;
}

// Compares each plan row with each entry whose result is Ok; other entries can neither finish a
// row nor contradict the plan. Both conflicts throw at once, so a returned vector means that no
// finished entry disagrees with the plan about a name or an address.
std::vector<bool> DoneRows(const Plan& plan, const std::vector<RecordEntry>& record) {
    std::vector<bool> done(plan.rows.size(), false);
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        const PlanRow& row = plan.rows[r];
        // Addresses are compared as text, in the form FormatIpv4 gives.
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
            // An entry of this name that gets here also has the row's address, as the first check
            // has thrown otherwise. The loop goes on, since a later entry may still contradict the
            // plan.
            if (e.name == row.name) done[r] = true;
        }
    }
    return done;
}

std::vector<RowStatus> RowStates(const Plan& plan, const std::vector<RecordEntry>& record) {
    // Comes first because it throws when the record and the plan disagree, before any state is
    // worked out.
    const std::vector<bool> done = DoneRows(plan, record);
    std::vector<RowStatus> states(plan.rows.size());
    for (std::size_t r = 0; r < plan.rows.size(); ++r) {
        for (const RecordEntry& e : record) {
            // Entries are in file order, so each match replaces the one before and the last try
            // remains, whatever its result.
            if (e.name == plan.rows[r].name) states[r].last = e;
        }
        const auto& last = states[r].last;
        const bool blocked =
            last && (last->result == ResultKind::Clash || last->result == ResultKind::NotMoved);
        // Done wins over blocked: a row with an Ok line and a later Clash stays done, though its
        // last entry shows the clash. A Clash followed by a try with some other failed result is
        // remaining again.
        states[r].state = done[r]   ? RowState::Done
                          : blocked ? RowState::Blocked
                                    : RowState::Remaining;
    }
    return states;
}

const char* RowStateName(RowState state) {
    switch (state) {
        case RowState::Done:
            return "done";
        case RowState::Blocked:
            return "blocked";
        case RowState::Remaining:
            // Leaves the switch for the return below, which also covers a value outside the
            // enumeration.
            break;
    }
    return "remaining";
}

// What is not known is left out, not written as null or an empty string: the values, the detail,
// the volatile flag, the version, the plan and the profile. The first five keys and the result are
// present even when empty.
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
    // Inverted as in the CSV column, so both forms say "volatile" in the same sense.
    if (e.nonVolatile) o.insert("volatile", !*e.nonVolatile);
    const auto text = [&](const char* key, const std::string& v) {
        if (!v.empty()) o.insert(key, QString::fromStdString(v));
    };
    text("version", e.version);
    text("plan", e.plan);
    text("profile", e.profile);
    return o;
}

std::string LocalNow() {
    // Read once, so the offset used below belongs to the same moment as the time.
    const QDateTime now = QDateTime::currentDateTime();
    // With its offset ("Z" at UTC): a handover document read elsewhere says when it was.
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

SheetText DecodeSheet(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The text itself is not used: decoding is run only so that hasError can tell whether the
    // bytes are valid UTF-8. Plain ASCII passes as UTF-8 too.
    [[maybe_unused]] const QString decoded = utf8(bytes);
    if (!utf8.hasError()) return {bytes, false};
    return {platform::FromCp1251(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
                .toUtf8(),
            true};
}

// The way back from DecodeSheet: passing the cp1251 flag it returned keeps a file in the encoding
// it was read in.
QByteArray EncodeSheet(std::string_view utf8, bool cp1251) {
    if (!cp1251) return QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return QByteArray::fromStdString(platform::ToCp1251(platform::FromUtf8(utf8)));
}

}  // namespace fleet
