#pragma once
// Comma-separated text as spreadsheets write and read it: fields in double quotes where they
// hold the separator, a quote or surrounding blanks, a quote inside written twice. One record a
// line. Standard C++ only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

// The fields of one line (without its line break), blanks around unquoted fields dropped;
// nothing for a line whose quotes do not close.
std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line, char separator = ',');

// The separator of a file by its header line: ';' when the header has one and no comma (as
// spreadsheets of many locales write), else ','.
char SeparatorOf(std::string_view header);

// A field as a line holds it: quoted when it must be.
std::string CsvField(std::string_view text);

// The lines of a text: "\n", "\r\n" and a last line without a break; a UTF-8 byte order mark
// at the start dropped.
std::vector<std::string_view> TextLines(std::string_view text);

}  // namespace fleet
