#include "Output.h"

#include <QJsonDocument>
#include <cstdio>

#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/Text.h"
#include "platform/WindowsConsole.h"

namespace cli {

using fleet::CommandKind;
using fleet::Config;
using fleet::TargetResult;

void PrintJsonLine(const QJsonObject& object) {
    platform::WriteText(stdout,
                        QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + '\n');
    std::fflush(stdout);
}

bool Shown(const Config& c, const TargetResult& r) {
    return !c.failedOnly || !r.Succeeded();
}

void PrintResults(const Config& c, const std::vector<TargetResult>& results,
                  const std::string& summary, std::size_t asked, int exit) {
    // What the table and the JSON show: every result, or with --failed-only those not ok.
    std::vector<TargetResult> failed;
    if (c.failedOnly) {
        for (const TargetResult& r : results) {
            if (Shown(c, r)) failed.push_back(r);
        }
    }
    const std::vector<TargetResult>& shown = c.failedOnly ? failed : results;
    if (c.jsonLines) {
        // A write streams nothing while it runs: its results come here.
        if (c.command == CommandKind::Write) {
            for (const TargetResult& r : shown) fleet::WriteJsonLine(stdout, r);
        }
        PrintJsonLine(fleet::SummaryJson(results, asked, exit));
        PrintToStderr(summary);
    } else if (c.json) {
        fleet::WriteJson(stdout, shown);
        PrintToStderr(summary);
    } else {
        fleet::WriteTable(stdout, c.command, shown);
        platform::WriteText(stdout, summary + '\n');
    }
}

}  // namespace cli
