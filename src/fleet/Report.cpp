#include "fleet/Report.h"

#include <QString>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <string_view>

#include "fleet/Text.h"
#include "platform/WindowsConsole.h"
#include "protocol/HostText.h"
#include "protocol/SafeText.h"
#include "protocol/TimeOfDay.h"

namespace fleet {

namespace {

std::string Pad(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The result as the table shows it: "ok", "differ", "wrong password" ...
std::string ResultText(const TargetResult& r) {
    return fleet::ResultText(r.kind);
}

std::string ValueText(const TargetResult& r, std::size_t i) {
    if (!r.values || !r.values->values[i]) return "-";
    return FormatValue(i, *r.values->values[i]);
}

// A value as FormatValue writes it, into a buffer of the caller's: no string for each of the
// thousands of values of a fleet's table. The text's length.
std::size_t ValueInto(char* buffer, std::size_t index, Value value) {
    char* p = buffer;
    const auto number = [&p](std::int64_t n) { p = std::to_chars(p, p + 24, n).ptr; };
    switch (ShapeOf(index)) {
        case Shape::Address:
            p = ntp::FormatIpv4Into(p, static_cast<std::uint32_t>(value));
            break;
        case Shape::TimeOfDay:
            p = ntp::FormatTimeOfDayInto(p, value);
            break;
        case Shape::Number:
            number(value);
            break;
    }
    return static_cast<std::size_t>(p - buffer);
}

// Columns of the wide table: as wide as the key or the widest value, and a gap.
std::size_t ColumnWidth(std::size_t i) {
    const std::size_t value = ShapeOf(i) == Shape::Address ? 15 : 8;
    return std::max(value, std::string(kParameters[i].key).size()) + 2;
}

std::string Differences(const TargetResult& r, const char* indent) {
    std::string text;
    for (const Difference& d : r.differences) {
        text += std::string(indent) + kParameters[d.parameter].key + ": clock " +
                FormatValue(d.parameter, d.clock) + ", " + r.expectedName + " " +
                FormatValue(d.parameter, d.expected) + "\n";
    }
    return text;
}

// JSON text written as Qt's writer writes it: members one a line, four spaces a level, '"key": '
// (compact: no spaces, no new lines), strings escaped by its rule. The caller gives the keys of
// an object in sorted order, as a QJsonObject keeps them.
class JsonText {
  public:
    JsonText(std::string& out, bool compact, int depth = 0)
        : out_(out), compact_(compact), depth_(depth) {}

    void Open(char bracket) {
        out_ += bracket;
        if (!compact_) out_ += '\n';
        empty_.push_back(true);
        ++depth_;
    }
    void Close(char bracket) {
        --depth_;
        if (!empty_.back() && !compact_) out_ += '\n';
        empty_.pop_back();
        Indent();
        out_ += bracket;
    }
    // The next member of an object (a value follows).
    void Key(std::string_view key) {
        Next();
        String(key);
        out_ += compact_ ? ":" : ": ";
    }
    // The next element of an array (a value follows).
    void Element() { Next(); }
    void Number(std::int64_t n) {
        char text[24];
        out_.append(text, static_cast<std::size_t>(std::to_chars(text, text + 24, n).ptr - text));
    }
    // As QJsonValue(QString::fromStdString(text)) is written, '"', '\\' and control characters
    // escaped; but a byte that is no UTF-8 (or a C1 control) as the text \xNN, as every outside
    // text is shown (ntp::ShowableAt), not as U+FFFD.
    void String(std::string_view text) {
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
            std::string shown;
            shown.reserve(text.size() + 8);
            for (std::size_t i = 0; i < text.size();) {
                const auto byte = static_cast<unsigned char>(text[i]);
                const std::size_t n =
                    byte < 0x80 ? 1 : ntp::ShowableAt(text, i, ntp::TextBytes::Utf8);
                if (n > 0) {
                    shown.append(text.substr(i, n));
                    i += n;
                    continue;
                }
                ntp::AppendSafeText(shown, text.substr(i, 1), ntp::TextBytes::SingleByte);
                ++i;
            }
            Escaped(shown);
            return;
        }
        Escaped(text);
    }
    void Raw(std::string_view text) { out_ += text; }

  private:
    void Next() {
        if (!empty_.back()) out_ += compact_ ? "," : ",\n";
        empty_.back() = false;
        Indent();
    }
    void Indent() {
        if (!compact_) out_.append(static_cast<std::size_t>(4 * depth_), ' ');
    }
    void Escaped(std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += '"';
        // Runs of bytes that stand as they are, appended whole.
        std::size_t plain = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(text.data() + plain, i - plain);
            plain = i + 1;
            out_ += '\\';
            switch (c) {
                case '"':
                case '\\':
                    out_ += c;
                    break;
                case '\b':
                    out_ += 'b';
                    break;
                case '\f':
                    out_ += 'f';
                    break;
                case '\n':
                    out_ += 'n';
                    break;
                case '\r':
                    out_ += 'r';
                    break;
                case '\t':
                    out_ += 't';
                    break;
                default:
                    out_ += "u00";
                    out_ += kHex[byte >> 4];
                    out_ += kHex[byte & 0xF];
            }
        }
        out_.append(text.data() + plain, text.size() - plain);
        out_ += '"';
    }

    std::string& out_;
    bool compact_;
    int depth_;
    std::vector<bool> empty_;  // per open object or array: nothing in it yet
};

// The parameters' indices in the order of their keys, as a JSON object keeps them.
const std::array<std::size_t, kParameterCount>& ByKey() {
    static const std::array<std::size_t, kParameterCount> order = [] {
        std::array<std::size_t, kParameterCount> o{};
        for (std::size_t i = 0; i < kParameterCount; ++i) o[i] = i;
        std::sort(o.begin(), o.end(), [](std::size_t a, std::size_t b) {
            return std::strcmp(kParameters[a].key, kParameters[b].key) < 0;
        });
        return o;
    }();
    return order;
}

// A value under its key's member: addresses and times of day as texts, the rest as numbers.
void JsonValue(JsonText& json, std::size_t index, Value value) {
    if (ShapeOf(index) == Shape::Number) {
        json.Number(value);
    } else {
        json.String(FormatValue(index, value));
    }
}

void ResultJson(JsonText& json, const TargetResult& r) {
    json.Open('{');
    if (!r.Succeeded() && !r.detail.empty()) {
        json.Key("detail");
        json.String(EscapedControls(r.detail));
    }
    if (!r.differences.empty()) {
        std::vector<const Difference*> sorted;
        for (const Difference& d : r.differences) sorted.push_back(&d);
        std::stable_sort(
            sorted.begin(), sorted.end(), [](const Difference* a, const Difference* b) {
                return std::strcmp(kParameters[a->parameter].key, kParameters[b->parameter].key) <
                       0;
            });
        // One member per parameter, the last difference of a parameter given twice.
        json.Key("differences");
        json.Open('{');
        for (std::size_t n = 0; n < sorted.size(); ++n) {
            const Difference& d = *sorted[n];
            if (n + 1 < sorted.size() && sorted[n + 1]->parameter == d.parameter) continue;
            const bool expectedFirst = std::strcmp(r.expectedName, "clock") < 0;
            json.Key(kParameters[d.parameter].key);
            json.Open('{');
            json.Key(expectedFirst ? r.expectedName : "clock");
            JsonValue(json, d.parameter, expectedFirst ? d.expected : d.clock);
            json.Key(expectedFirst ? "clock" : r.expectedName);
            JsonValue(json, d.parameter, expectedFirst ? d.clock : d.expected);
            json.Close('}');
        }
        json.Close('}');
    }
    if (r.values) {
        json.Key("parameters");
        json.Open('{');
        for (const std::size_t i : ByKey()) {
            const std::optional<Value>& v = r.values->values[i];
            if (!v) continue;
            json.Key(kParameters[i].key);
            if (ShapeOf(i) == Shape::Number) {
                json.Number(*v);
            } else {
                char text[48];
                json.Raw("\"");
                json.Raw(std::string_view(text, ValueInto(text, i, *v)));
                json.Raw("\"");
            }
        }
        json.Close('}');
    }
    json.Key("result");
    json.String(ResultName(r.kind));
    json.Key("target");
    json.String(r.target);
    json.Close('}');
}

}  // namespace

void WriteJson(const std::function<void(std::string_view)>& write,
               const std::vector<TargetResult>& results) {
    // Written a piece at a time: the text of a whole fleet is never held at once.
    constexpr std::size_t kPiece = 64 * 1024;
    std::string text;
    text.reserve(2 * kPiece);
    JsonText json(text, false);
    json.Open('[');
    for (const TargetResult& r : results) {
        json.Element();
        ResultJson(json, r);
        if (text.size() >= kPiece) {
            write(text);
            text.clear();
        }
    }
    json.Close(']');
    text += '\n';
    write(text);
}

void WriteJson(std::FILE* out, const std::vector<TargetResult>& results) {
    WriteJson([out](std::string_view piece) { platform::WriteText(out, piece); }, results);
}

void WriteJsonLine(std::FILE* out, const TargetResult& result) {
    std::string text;
    JsonText json(text, true);
    ResultJson(json, result);
    text += '\n';
    platform::WriteText(out, text);
    std::fflush(out);
}

namespace {

// How wide a target's name is in the table: its shown text's length.
std::size_t ShownWidth(const std::string& target) {
    const bool plain =
        std::all_of(target.begin(), target.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    return plain ? target.size() : EscapedControls(target).size();
}

// The table into out; with flush, handed over a piece at a time (a fleet has thousands of rows,
// a scan a million) and at the end.
void TableInto(CommandKind command, const std::vector<TargetResult>& results, std::string& out,
               const std::function<void(std::string&)>& flush) {
    const bool withValues = command == CommandKind::Read || command == CommandKind::Scan;
    if (results.size() == 1 && command != CommandKind::Scan) {
        const TargetResult& r = results.front();
        out += EscapedControls(r.target) + "  " + ResultText(r);
        if (!r.Succeeded() && !r.detail.empty()) out += " (" + EscapedControls(r.detail) + ")";
        out += "\n";
        if (withValues && r.values) {
            for (std::size_t i = 0; i < kParameterCount; ++i) {
                out += "  " + Pad(kParameters[i].key, 22) + ValueText(r, i) + "\n";
            }
        }
        out += Differences(r, "  ");
        if (flush) flush(out);
        return;
    }
    // The wide table, written straight into the text.
    constexpr std::size_t kPiece = 64 * 1024;
    std::size_t width = 6;
    for (const TargetResult& r : results) width = std::max(width, ShownWidth(r.target));
    std::array<std::size_t, kParameterCount> columns{};
    for (std::size_t i = 0; i < kParameterCount; ++i) columns[i] = ColumnWidth(i);
    const auto padded = [&out](std::string_view text, std::size_t w) {
        out += text;
        if (text.size() < w) out.append(w - text.size(), ' ');
    };
    const auto endLine = [&out] {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
    };
    const std::size_t rowBytes = width + 18 + (withValues ? 140 : 40);
    out.reserve(flush ? kPiece + 4 * rowBytes : rowBytes * (results.size() + 1));
    padded("TARGET", width + 2);
    padded("RESULT", 16);
    if (withValues) {
        for (std::size_t i = 0; i < kParameterCount; ++i) padded(kParameters[i].key, columns[i]);
    } else {
        out += "DETAIL";
    }
    endLine();
    for (const TargetResult& r : results) {
        padded(EscapedControls(r.target), width + 2);
        padded(ResultText(r), 16);
        if (withValues && r.values) {
            for (std::size_t i = 0; i < kParameterCount; ++i) {
                char text[48];
                const std::optional<Value>& v = r.values->values[i];
                padded(v ? std::string_view(text, ValueInto(text, i, *v)) : "-", columns[i]);
            }
        } else if (!r.Succeeded()) {
            out += EscapedControls(r.detail);
        }
        endLine();
        if (!r.differences.empty()) out += Differences(r, "    ");
        if (flush && out.size() >= kPiece) flush(out);
    }
    if (flush) flush(out);
}

}  // namespace

std::string Table(CommandKind command, const std::vector<TargetResult>& results) {
    std::string out;
    TableInto(command, results, out, nullptr);
    return out;
}

void WriteTable(std::FILE* out, CommandKind command, const std::vector<TargetResult>& results) {
    std::string text;
    TableInto(command, results, text, [out](std::string& piece) {
        platform::WriteText(out, piece);
        piece.clear();
    });
}

std::string Summary(CommandKind command, const std::vector<TargetResult>& results,
                    std::size_t asked) {
    std::size_t ok = 0, differ = 0, wrong = 0, none = 0, bad = 0, refused = 0;
    std::size_t notStarted = 0, interrupted = 0, unknown = 0;
    for (const TargetResult& r : results) {
        switch (r.kind) {
            case ResultKind::Ok:
                ++ok;
                break;
            case ResultKind::Differ:
                ++differ;
                break;
            case ResultKind::WrongPassword:
                ++wrong;
                break;
            case ResultKind::NoAnswer:
                ++none;
                break;
            case ResultKind::BadReply:
                ++bad;
                break;
            case ResultKind::Refused:
            case ResultKind::Clash:
            case ResultKind::NotMoved:
                ++refused;
                break;
            case ResultKind::NotStarted:
                ++notStarted;
                break;
            case ResultKind::Interrupted:
                ++interrupted;
                break;
            case ResultKind::Unknown:
                ++unknown;
                break;
        }
    }
    std::string stopped;
    if (notStarted || interrupted || unknown) {
        stopped = "; interrupted: " + std::to_string(notStarted) + " not started, " +
                  std::to_string(interrupted) + " partly done, " + std::to_string(unknown) +
                  " unknown (sent, not answered)";
    }
    if (command == CommandKind::Scan) {
        std::size_t answered = 0;
        for (const TargetResult& r : results) {
            answered += r.kind == ResultKind::Ok || r.kind == ResultKind::BadReply ||
                        r.kind == ResultKind::WrongPassword || r.kind == ResultKind::Refused;
        }
        return std::to_string(answered) + " of " + std::to_string(asked) +
               " addresses answered: " + std::to_string(ok) + " clocks, " + std::to_string(bad) +
               " bad reply" + stopped;
    }
    std::string s = std::to_string(ok) + " succeeded, ";
    if (command == CommandKind::Verify) s += std::to_string(differ) + " differ, ";
    s += std::to_string(wrong) + " wrong password, " + std::to_string(none) + " no answer, " +
         std::to_string(bad) + " bad reply";
    if (refused) s += ", " + std::to_string(refused) + " refused";
    return s + stopped;
}

int ExitStatus(CommandKind command, const std::vector<TargetResult>& results) {
    for (const TargetResult& r : results) {
        if (command == CommandKind::Scan ? r.kind == ResultKind::BadReply : !r.Succeeded()) {
            return kExitFailed;
        }
    }
    return kExitOk;
}

QJsonObject SummaryJson(const std::vector<TargetResult>& results, std::size_t asked, int exit) {
    QJsonObject counts;
    for (const TargetResult& r : results) {
        const QString name = QString::fromLatin1(ResultName(r.kind));
        counts.insert(name, counts.value(name).toInt() + 1);
    }
    return QJsonObject{{"summary", QJsonObject{{"targets", static_cast<qint64>(asked)},
                                               {"results", counts},
                                               {"exit", exit}}}};
}

std::string ProgressBar(std::size_t done, std::size_t total, std::size_t width) {
    const std::size_t filled = total ? done * width / total : width;
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
           std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace fleet
