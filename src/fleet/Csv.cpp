/*
 * Splits separated text into lines and fields, and quotes single fields for output. TextLines cuts
 * a text, SeparatorOf reads the separator off the header line, and SplitCsvLine takes each line
 * with that separator; CsvField works the other way, on one field. No state is kept between calls.
 * The lines are views into the caller's text, which must outlive them, while fields are strings of
 * their own.
 */
#include "fleet/Csv.h"

#include "fleet/Text.h"

namespace fleet {

namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::vector<std::string>> SplitCsvLine(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    // One pass per field, left only at the end of the line: "a," gives "a" and an empty field, and
    // an empty line gives one empty field.
    for (;;) {
        // Blanks before a field.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) return std::nullopt;
                if (line[i] == '"') {
                    // Both quotes of a pair are taken in one step, or the second would pass for
                    // the closing one: "a""b" becomes a"b.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Only blanks may stand between the closing quote and the separator.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i < line.size() && line[i] != separator) return std::nullopt;
        } else {
            const std::size_t end = line.find(separator, i);
            const std::size_t stop = end == std::string_view::npos ? line.size() : end;
            field = std::string(TrimBlanks(line.substr(i, stop - i)));
            i = stop;
        }
        fields.push_back(std::move(field));
        if (i >= line.size()) break;
        ++i;  // the separator
    }
    return fields;
}

char SeparatorOf(std::string_view header) {
    return header.find(';') != std::string_view::npos && header.find(',') == std::string_view::npos
               ? ';'
               : ',';
}

std::string CsvField(std::string_view text) {
    // Either separator forces quotes, since this function is not told which one the line will use.
    const bool quote = text.find_first_of(",;\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::vector<std::string_view> TextLines(std::string_view text) {
    text = WithoutByteOrderMark(text);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // A break at the very end adds no empty line: "a\n" gives one line, "a\n\n" gives two.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace fleet
