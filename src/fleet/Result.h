#pragma once
// What happened at one target, as a value: the kind of its end and the details as data (the
// values read, the differences, one line of detail). The names a kind is shown by, in the table,
// the JSON and the commissioning record, are made here and nowhere else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/Boxed.h"
#include "fleet/Exchange.h"
#include "fleet/Parameters.h"

namespace fleet {

// The kinds are ResultKind (fleet/Exchange.h).

// As the table and the summary write it: "ok", "differ", "wrong password" ...
const char* ResultText(ResultKind kind);
// As the JSON and the record write it: "ok", "differ", "wrong_password" ...
const char* ResultName(ResultKind kind);
// The kind whose ResultName is name, or nothing.
std::optional<ResultKind> ResultKindNamed(std::string_view name);

// A difference found by verify, or by a write's read-back.
struct Difference {
    std::size_t parameter;
    Value clock;
    Value expected;
};

// What happened at one target.
struct TargetResult {
    std::string target;
    ResultKind kind = ResultKind::NoAnswer;
    std::string detail;
    Boxed<ParameterSet> values;  // on the heap: a fleet's results mostly lack them
    std::vector<Difference> differences;
    // What the differences compare the clock with: "profile" (verify), "written" (write).
    const char* expectedName = "profile";
    bool Succeeded() const { return kind == ResultKind::Ok; }
};

// The differences between the clock's values and the expected ones (only those given).
std::vector<Difference> Compare(const ParameterSet& clock, const ParameterSet& expected);

// The differences in one line, as the commissioning record gives them: "gateway: clock 10.0.0.1,
// written 10.0.0.254; ...".
std::string DifferencesLine(const TargetResult& result);

}  // namespace fleet
