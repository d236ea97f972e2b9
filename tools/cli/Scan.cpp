// scan: every address of a range asked for read-all; the clocks found listed, and with
// --hosts-out written as a hosts file.

#include <QDateTime>
#include <QDir>
#include <QSaveFile>

#include "Commands.h"
#include "Exchanges.h"
#include "Output.h"
#include "fleet/Report.h"

namespace cli {

using fleet::TargetResult;

namespace {

// --hosts-out: the clocks found, one HOST:PORT a line.
void WriteHostsOut(const fleet::Config& c, const std::vector<TargetResult>& results) {
    QSaveFile file(c.hostsOut);
    const auto failed = [&] {
        PrintToStderr("--hosts-out " + c.hostsOut.toStdString() + ": " +
                      file.errorString().toStdString());
    };
    // Text: CR-LF line ends on Windows, for its editors.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return failed();
    std::string text = "# clocks found by ntpclock-cli scan on " +
                       QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() + "\n";
    std::size_t n = 0;
    for (const TargetResult& r : results) {
        if (!r.Succeeded()) continue;
        text += r.target + "\n";
        ++n;
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) return failed();
    PrintToStderr(std::to_string(n) + " clock" + (n == 1 ? "" : "s") + " written to " +
                  QDir::toNativeSeparators(c.hostsOut).toStdString());
}

}  // namespace

int RunScan(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    const RunEnd end = RunJudged(s, {ReadRequests(c, s.password), PlainResult, fleet::ScanListed});
    std::string summary = fleet::Summary(c.command, end.results, end.asked);
    if (end.interrupted) {
        summary += "; interrupted: " + std::to_string(end.notAsked) + " addresses not asked";
    }
    if (!c.hostsOut.isEmpty()) WriteHostsOut(c, end.results);
    return Finish(c, end, summary);
}

}  // namespace cli
