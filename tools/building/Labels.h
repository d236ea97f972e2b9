#pragma once
// The window's texts made from values: each parameter's label as the main window shows it, and
// each result kind in Russian. Nothing compares these texts; they are one view of the values.

#include <QString>
#include <cstddef>
#include <vector>

#include "fleet/Exchange.h"
#include "fleet/Result.h"

namespace building {

// The parameter's label in the main window's form (its QLabel beside the fields), read from the
// form itself, so that both windows name a parameter alike.
const QString& ParameterLabel(std::size_t index);

// "в порядке", "отличается", "нет ответа" ...
QString KindText(fleet::ResultKind kind);

// How the clocks of an action ended, by kind in the order of the kinds: "в порядке: 35, нет
// ответа: 2".
QString KindCounts(const std::vector<fleet::TargetResult>& results);

}  // namespace building
