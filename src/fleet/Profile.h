#pragma once
// Profiles as JSON (Qt Core): a profile is the parameters object that `read --json` writes for
// one target; the whole output of `read --json` for one target is accepted too.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <string>
#include <vector>

#include "fleet/Parameters.h"
#include "fleet/Result.h"

namespace fleet {

// The parameters under their keys: addresses and times of day as texts, the rest as numbers.
QJsonObject ParametersToJson(const ParameterSet& set);
// Reads a profile: a parameters object, one target's result object, or an array of exactly one
// of those. Throws ValueError for unreadable JSON, an unknown key, a bad value (naming the
// parameter and what is allowed) and for any password field.
ParameterSet ProfileFromJson(const QByteArray& json);

// The first key that stands twice in one object of a JSON text (QJsonDocument keeps the last
// silently), or nothing. For valid JSON.
std::optional<std::string> DuplicateKey(const QByteArray& json);

}  // namespace fleet
