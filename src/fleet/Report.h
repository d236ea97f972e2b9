#pragma once
// The readable output: a table of results, the summary line and the exit status.

#include <QJsonObject>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/Profile.h"
#include "fleet/Request.h"

namespace fleet {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// One target: its parameters one a line; several: one row each.
std::string Table(CommandKind command, const std::vector<TargetResult>& results);
// The same written to out a piece at a time, never held whole.
void WriteTable(std::FILE* out, CommandKind command, const std::vector<TargetResult>& results);
// "3 succeeded, 1 wrong password, 0 no answer, 0 bad reply" (with "differ" and "refused" when
// any); a scan says how many of the addresses answered.
std::string Summary(CommandKind command, const std::vector<TargetResult>& results,
                    std::size_t asked);
int ExitStatus(CommandKind command, const std::vector<TargetResult>& results);
// The summary as the last object of --json-lines: counts by result name, the targets asked,
// and the exit status.
QJsonObject SummaryJson(const std::vector<TargetResult>& results, std::size_t asked, int exit);

// The results as JSON, written as they go rather than built as one document: the array of
// `--json` (four spaces a level, keys in order, the bytes Qt's indented JSON gives), and one
// target's object on a line of its own for --json-lines (compact). Each object holds "target",
// "result", "detail" (when not ok), "parameters" and "differences" (with the clock's value and
// the expected one).
void WriteJson(std::FILE* out, const std::vector<TargetResult>& results);
// The same array handed to write a piece at a time (a file of the window's).
void WriteJson(const std::function<void(std::string_view)>& write,
               const std::vector<TargetResult>& results);
void WriteJsonLine(std::FILE* out, const TargetResult& result);

// "[#####.....] 12/40" for a progress bar on a terminal.
std::string ProgressBar(std::size_t done, std::size_t total, std::size_t width);

}  // namespace fleet
