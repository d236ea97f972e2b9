#include "fleet/Result.h"

#include <algorithm>
#include <iterator>

#include "fleet/Profile.h"
#include "fleet/Text.h"

namespace fleet {

namespace {

struct KindRow {
    ResultKind kind;
    const char* text;  // the table's
    const char* name;  // the JSON's and the record's
};

constexpr KindRow kKinds[] = {
    {ResultKind::Ok, "ok", "ok"},
    {ResultKind::Differ, "differ", "differ"},
    {ResultKind::WrongPassword, "wrong password", "wrong_password"},
    {ResultKind::NoAnswer, "no answer", "no_answer"},
    {ResultKind::BadReply, "bad reply", "bad_reply"},
    {ResultKind::Refused, "refused", "refused"},
    {ResultKind::NotStarted, "not started", "not_started"},
    {ResultKind::Interrupted, "interrupted", "interrupted"},
    {ResultKind::Unknown, "unknown", "unknown"},
    {ResultKind::Clash, "clash", "clash"},
    {ResultKind::NotMoved, "written, not moved", "not_moved"},
};

// The rows stand in the order of the kinds.
constexpr bool InKindOrder() {
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
    }
    return std::size(kKinds) == static_cast<std::size_t>(ResultKind::NotMoved) + 1;
}
static_assert(InKindOrder());

const KindRow& RowOf(ResultKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

}  // namespace

const char* ResultText(ResultKind kind) {
    return RowOf(kind).text;
}

const char* ResultName(ResultKind kind) {
    return RowOf(kind).name;
}

std::optional<ResultKind> ResultKindNamed(std::string_view name) {
    const auto row = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const KindRow& r) { return name == r.name; });
    if (row == std::end(kKinds)) return std::nullopt;
    return row->kind;
}

std::vector<Difference> Compare(const ParameterSet& clock, const ParameterSet& expected) {
    std::vector<Difference> out;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        if (expected.values[i] && clock.values[i] != expected.values[i]) {
            out.push_back({i, clock.values[i].value_or(-1), *expected.values[i]});
        }
    }
    return out;
}

std::string DifferencesLine(const TargetResult& r) {
    std::string line;
    for (const Difference& d : r.differences) {
        line += std::string(line.empty() ? "" : "; ") + kParameters[d.parameter].key + ": clock " +
                FormatValue(d.parameter, d.clock) + ", " + r.expectedName + " " +
                FormatValue(d.parameter, d.expected);
    }
    return line;
}

}  // namespace fleet
