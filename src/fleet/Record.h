#pragma once
// The commissioning record: a CSV file with one line for every row tried, appended as each ends:
// the row, its name and address, when it ended (local time with its offset), over which link,
// the values read back, the result, whether the write was volatile, and the tool's version, plan
// and profile that did it. It is written as the plan is (its separator and its encoding), so that
// it opens in the same spreadsheet. A run started again with the same record skips the rows it
// shows done. Qt Core for the JSON and the encodings.

#include <QByteArray>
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
    std::string time;                    // when the row ended, "2026-12-25T16:40:05+03:00"
    std::string link;                    // "udp 192.168.0.60:80" or "serial /dev/ttyUSB0"
    std::optional<ParameterSet> values;  // read back
    ResultKind result = ResultKind::NoAnswer;
    std::string detail;
    std::optional<bool> nonVolatile;  // of the write; nothing: no write was sent
    std::string version;              // of the tool; in older records, empty
    std::string plan;                 // the plan's file name
    std::string profile;              // the profile's file name; empty: none
    bool Done() const { return result == ResultKind::Ok; }
};

// The header line, and one entry as a line (each without its line break). older: only the
// columns up to "detail", for a record begun before the others were added.
std::string RecordHeader(char separator = ',');
std::string RecordLine(const RecordEntry& entry, char separator = ',', bool older = false);
// Whether a record's header line is one written before the columns after "detail".
bool OlderRecordHeader(std::string_view header);

// The line end a record has: as its first line (without its '\n') ends, "\r\n" or "\n"; a new
// record's as files are written on this system (CRLF on Windows, where editors and spreadsheets
// expect it). A record goes on with the line ends it was begun with.
const char* LineEndOf(std::string_view firstLine);
const char* NewRecordLineEnd();

// The entries of a record's text in UTF-8 (lines ended by "\n" or "\r\n"), its separator as its
// header has it (an empty text has none). Records written before the columns after "detail" were
// added are read as well. Throws ValueError, naming the line, for a text that is not a record this
// tool wrote (a result it does not write among them).
std::vector<RecordEntry> ReadRecord(std::string_view text);

// A file as spreadsheets save it: UTF-8 as it is, anything else read as Windows-1251 (as a
// Russian spreadsheet writes), taken to UTF-8.
struct SheetText {
    QByteArray utf8;
    bool cp1251 = false;  // the file was Windows-1251
};
SheetText DecodeSheet(const QByteArray& bytes);
// UTF-8 text as a file of that encoding holds it.
QByteArray EncodeSheet(std::string_view utf8, bool cp1251);

// Which rows of the plan the record shows done, by name. Throws ValueError for a record that
// contradicts the plan: a row done under its name at another address, or its address taken by a
// row of another name.
std::vector<bool> DoneRows(const Plan& plan, const std::vector<RecordEntry>& record);

// Where a row of the plan stands by the record: done, blocked (its last try found something at
// its address, or a clock that did not move: the operator must look), or still to do.
enum class RowState { Done, Remaining, Blocked };
struct RowStatus {
    RowState state = RowState::Remaining;
    std::optional<RecordEntry> last;  // the row's last line in the record
};
// One a row of the plan, in order. Throws ValueError as DoneRows does.
std::vector<RowStatus> RowStates(const Plan& plan, const std::vector<RecordEntry>& record);
const char* RowStateName(RowState state);

QJsonObject RecordToJson(const RecordEntry& entry);

// The current local time with its offset, as RecordEntry::time writes it.
std::string LocalNow();

}  // namespace fleet
