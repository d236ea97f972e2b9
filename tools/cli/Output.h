#pragma once
// What ntpclock-cli prints: one-line messages on stderr, JSON lines, and the end of a run (the
// table, the JSON array or the last JSON lines, and the summary).

#include <QJsonObject>
#include <cstddef>
#include <string>
#include <vector>

#include "fleet/Request.h"
#include "fleet/Result.h"
#include "fleet/Secrets.h"

namespace cli {

// One line on stderr, the passwords held masked; a control character cannot break it.
using fleet::PrintToStderr;
// One JSON object as a line on stdout, flushed (a reader follows the run as it goes).
void PrintJsonLine(const QJsonObject& object);

// Whether --failed-only leaves the result in the output.
bool Shown(const fleet::Config& c, const fleet::TargetResult& r);

// The end of a run as the options ask: the table and the summary on stdout, or the JSON array
// (--json) or the rest of the JSON lines and their summary object (--json-lines) on stdout with
// the summary on stderr. asked: the targets the run was given; exit: its exit status.
void PrintResults(const fleet::Config& c, const std::vector<fleet::TargetResult>& results,
                  const std::string& summary, std::size_t asked, int exit);

}  // namespace cli
