#include "fleet/Report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "fleet/Text.h"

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
    const auto two = [&p](std::int64_t n) {
        *p++ = static_cast<char>('0' + n / 10);
        *p++ = static_cast<char>('0' + n % 10);
    };
    switch (ShapeOf(index)) {
        case Shape::Address:
            for (int shift = 24; shift >= 0; shift -= 8) {
                number(value >> shift & 0xFF);
                if (shift) *p++ = '.';
            }
            break;
        case Shape::TimeOfDay:
            two(value / 3600);
            *p++ = ':';
            two(value / 60 % 60);
            *p++ = ':';
            two(value % 60);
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

}  // namespace

std::string Table(CommandKind command, const std::vector<TargetResult>& results) {
    const bool withValues = command == CommandKind::Read || command == CommandKind::Scan;
    std::string out;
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
        return out + Differences(r, "  ");
    }
    // The wide table, written straight into one string (a fleet has thousands of rows).
    std::vector<std::string> targets;
    targets.reserve(results.size());
    std::size_t width = 6;
    for (const TargetResult& r : results) {
        targets.push_back(EscapedControls(r.target));
        width = std::max(width, targets.back().size());
    }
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
    out.reserve((width + 18 + (withValues ? 140 : 40)) * (results.size() + 1));
    padded("TARGET", width + 2);
    padded("RESULT", 16);
    if (withValues) {
        for (std::size_t i = 0; i < kParameterCount; ++i) padded(kParameters[i].key, columns[i]);
    } else {
        out += "DETAIL";
    }
    endLine();
    for (std::size_t n = 0; n < results.size(); ++n) {
        const TargetResult& r = results[n];
        padded(targets[n], width + 2);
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
    }
    return out;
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
