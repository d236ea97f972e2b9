// ntpclock-cli: one clock or a whole building from the command line. main() reads the command
// line and hands the run to its command.

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "Commands.h"
#include "Options.h"
#include "Output.h"
#include "Session.h"
#include "fleet/Report.h"
#include "fleet/Secrets.h"
#include "fleet/Stop.h"
#include "platform/Interrupt.h"
#include "platform/WindowsConsole.h"

namespace {

using fleet::CommandKind;
using fleet::Config;

int ShowHelp(const Config& c) {
    platform::WriteText(stdout, c.helpFor ? cli::HelpText(*c.helpFor) : cli::HelpText());
    return fleet::kExitOk;
}

int ShowVersion(const Config&) {
    std::printf("ntpclock-cli %s\n", NTPCLOCK_VERSION);
    return fleet::kExitOk;
}

using Frames = std::vector<fleet::Bytes> (*)(const Config&, std::string_view);

struct CommandRow {
    CommandKind command;
    int (*run)(const Config&);
    Frames dryRunFrames;  // or nullptr: the command takes no --dry-run
};

const CommandRow kCommands[] = {
    {CommandKind::Read, cli::RunRead, cli::ReadFrames},
    {CommandKind::Write, cli::RunWrite, cli::WriteFrames},
    {CommandKind::Verify, cli::RunVerify, cli::ReadFrames},
    {CommandKind::SetDefaults, cli::RunSetDefaults, cli::SetDefaultsFrames},
    {CommandKind::Passwd, cli::RunPasswd, cli::PasswdFrames},
    {CommandKind::Scan, cli::RunScan, cli::ReadFrames},
    {CommandKind::Commission, cli::RunCommission, nullptr},
    {CommandKind::Help, ShowHelp, nullptr},
    {CommandKind::Version, ShowVersion, nullptr},
};

int Dispatch(const Config& c) {
    const CommandRow* row =
        std::find_if(std::begin(kCommands), std::end(kCommands),
                     [&](const CommandRow& r) { return r.command == c.command; });
    for (const std::string& note : c.notes) cli::PrintToStderr(note);
    if (c.nothingLeft) {
        cli::PrintToStderr("every target of the earlier result ended ok: nothing to run again");
        return fleet::kExitOk;
    }
    if (c.dryRun && row->dryRunFrames) return cli::DryRun(c, row->dryRunFrames);
    return row->run(c);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt's own event loop rather than GLib's: the tool needs no GLib integration, and its loop
    // wakes for every batch of replies of a fleet.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("ntpclock-cli");
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Ctrl-C is counted from here on: at the password prompt it ends the run with the terminal
    // as it was; during the exchanges the results are printed all the same.
    platform::interrupt::Install();
    try {
        return Dispatch(cli::ParseCommandLine(arguments));
    } catch (const fleet::PlanProblems& e) {
        for (const std::string& line : e.lines) cli::PrintToStderr(line);
        return fleet::kExitUsage;
    } catch (const fleet::UsageError& e) {
        fleet::SecretStore::Get().Wipe();
        cli::PrintToStderr(e.what());
        return fleet::kExitUsage;
    } catch (const fleet::Interrupted& e) {
        fleet::SecretStore::Get().Wipe();
        cli::PrintToStderr(e.what());
        return fleet::kExitInterrupted;
    } catch (const cli::RunFailed& e) {
        fleet::SecretStore::Get().Wipe();
        cli::PrintToStderr(e.what());
        return fleet::kExitFailed;
    }
}
