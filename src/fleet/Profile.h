#pragma once
// Profiles and results as JSON (Qt Core): a profile is the parameters object that `read --json`
// writes for one target; the whole output of `read --json` for one target is accepted too.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <string>
#include <vector>

#include "fleet/Boxed.h"
#include "fleet/Exchange.h"
#include "fleet/Parameters.h"

namespace fleet {

// The parameters under their keys: addresses and times of day as texts, the rest as numbers.
QJsonObject ParametersToJson(const ParameterSet& set);
// Reads a profile: a parameters object, one target's result object, or an array of exactly one
// of those. Throws ValueError for unreadable JSON, an unknown key, a bad value (naming the
// parameter and what is allowed) and for any password field.
ParameterSet ProfileFromJson(const QByteArray& json);

// A difference found by verify.
struct Difference {
    std::size_t parameter;
    Value clock;
    Value expected;
};

// What happened at one target.
struct TargetResult {
    std::string target;
    Outcome outcome = Outcome::NoAnswer;
    bool differs = false;  // verify: answered, but not as the profile says
    std::string detail;
    Boxed<ParameterSet> values;  // on the heap: a fleet's results mostly lack them
    std::vector<Difference> differences;
    // What the differences compare the clock with: "profile" (verify), "written" (write).
    const char* expectedName = "profile";
    // "ok", "differ", "wrong_password", "no_answer", "bad_reply", "refused", "not_started",
    // "interrupted", "unknown".
    std::string ResultName() const;
    bool Succeeded() const { return outcome == Outcome::Ok && !differs; }
};

// The first key that stands twice in one object of a JSON text (QJsonDocument keeps the last
// silently), or nothing. For valid JSON.
std::optional<std::string> DuplicateKey(const QByteArray& json);

// The differences between the clock's values and the expected ones (only those given).
std::vector<Difference> Compare(const ParameterSet& clock, const ParameterSet& expected);

QJsonObject ResultToJson(const TargetResult& result);
QJsonArray ResultsToJson(const std::vector<TargetResult>& results);

}  // namespace fleet
