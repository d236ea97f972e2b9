#pragma once
// The commissioning record: a CSV file with one line for every row tried, appended as each ends:
// the row, its name and address, when, over which link, the values read back and the result.
// A run started again with the same record skips the rows it shows done. Qt Core for the JSON.

#include <QJsonObject>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/Parameters.h"
#include "fleet/Plan.h"
#include "fleet/Result.h"

namespace fleet {

struct RecordEntry {
    std::size_t row = 0;
    std::string name;
    std::string address;                 // the row's clock_address
    std::string time;                    // UTC, "2026-12-25T13:40:05Z"
    std::string link;                    // "udp 192.168.0.60:80" or "serial /dev/ttyUSB0"
    std::optional<ParameterSet> values;  // read back
    ResultKind result = ResultKind::NoAnswer;
    std::string detail;
    bool Done() const { return result == ResultKind::Ok; }
};

// The header line, and one entry as a line (each without its line break).
std::string RecordHeader();
std::string RecordLine(const RecordEntry& entry);

// The entries of a record's text (an empty text has none). Throws ValueError, naming the line,
// for a text that is not a record this tool wrote (a result it does not write among them).
std::vector<RecordEntry> ReadRecord(std::string_view text);

// Which rows of the plan the record shows done, by name. Throws ValueError for a record that
// contradicts the plan: a row done under its name at another address, or its address taken by a
// row of another name.
std::vector<bool> DoneRows(const Plan& plan, const std::vector<RecordEntry>& record);

QJsonObject RecordToJson(const RecordEntry& entry);

// The current time as RecordEntry::time writes it.
std::string UtcNow();

}  // namespace fleet
