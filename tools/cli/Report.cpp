#include "Report.h"

#include <algorithm>

namespace cli {

namespace {

std::string Pad(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The result as the table shows it: "ok", "differ", "wrong password" ...
std::string ResultText(const TargetResult& r) {
    // differs is asked before the outcome, so a target whose values differ is shown as "differ"
    // whatever its outcome is.
    return r.differs ? "differ" : OutcomeName(r.outcome);
}

std::string ValueText(const TargetResult& r, std::size_t i) {
    // The dash stands for two cases: the target has no values at all, or this one parameter is
    // missing from them.
    if (!r.values || !r.values->values[i]) return "-";
    return FormatValue(i, *r.values->values[i]);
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
                FormatValue(d.parameter, d.clock) + ", profile " +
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
        out += r.target + "  " + ResultText(r);
        if (!r.Succeeded() && !r.detail.empty()) out += " (" + r.detail + ")";
        out += "\n";
        if (withValues && r.values) {
            for (std::size_t i = 0; i < kParameterCount; ++i) {
                out += "  " + Pad(kParameters[i].key, 22) + ValueText(r, i) + "\n";
            }
        }
        return out + Differences(r, "  ");
    }
    std::size_t width = 6;
    for (const TargetResult& r : results) width = std::max(width, r.target.size());
    out += Pad("TARGET", width + 2) + Pad("RESULT", 16);
    if (withValues) {
        for (std::size_t i = 0; i < kParameterCount; ++i) {
            out += Pad(kParameters[i].key, ColumnWidth(i));
        }
    } else {
        out += "DETAIL";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\n";
    for (const TargetResult& r : results) {
        std::string line = Pad(r.target, width + 2) + Pad(ResultText(r), 16);
        if (withValues && r.values) {
            for (std::size_t i = 0; i < kParameterCount; ++i) {
                line += Pad(ValueText(r, i), ColumnWidth(i));
            }
        } else if (!r.Succeeded()) {
            line += r.detail;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n" + Differences(r, "    ");
    }
    return out;
}

std::string Summary(CommandKind command, const std::vector<TargetResult>& results,
                    std::size_t asked) {
    std::size_t ok = 0, differ = 0, wrong = 0, none = 0, bad = 0, refused = 0;
    for (const TargetResult& r : results) {
        if (r.Succeeded()) ++ok;
        if (r.differs) ++differ;
        switch (r.outcome) {
            case Outcome::WrongPassword:
                ++wrong;
                break;
            case Outcome::NoAnswer:
                ++none;
                break;
            case Outcome::BadReply:
                ++bad;
                break;
            case Outcome::Refused:
                ++refused;
                break;
            case Outcome::Ok:
                break;
        }
    }
    if (command == CommandKind::Scan) {
        return std::to_string(results.size()) + " of " + std::to_string(asked) +
               " addresses answered: " + std::to_string(ok) + " clocks, " + std::to_string(bad) +
               " bad reply";
    }
    std::string s = std::to_string(ok) + " succeeded, ";
    if (command == CommandKind::Verify) s += std::to_string(differ) + " differ, ";
    s += std::to_string(wrong) + " wrong password, " + std::to_string(none) + " no answer, " +
         std::to_string(bad) + " bad reply";
    if (refused) s += ", " + std::to_string(refused) + " refused";
    return s;
}

int ExitStatus(CommandKind command, const std::vector<TargetResult>& results) {
    for (const TargetResult& r : results) {
        // In a scan an address without an answer is normal, so only a bad reply makes it fail;
        // elsewhere one target without success is enough. An empty list gives kExitOk.
        if (command == CommandKind::Scan ? r.outcome == Outcome::BadReply : !r.Succeeded()) {
            return kExitFailed;
        }
    }
    return kExitOk;
}

std::string ProgressBar(std::size_t done, std::size_t total, std::size_t width) {
    // With 12 of 40 and a width of 10, 120 / 40 gives 3 marks and 7 dots. A total of 0 shows a
    // full bar instead of dividing by zero. done must not exceed total, as width - filled is
    // unsigned.
    const std::size_t filled = total ? done * width / total : width;
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
           std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace cli
