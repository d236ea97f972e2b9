#pragma once
// Start-up: the four forms, created once in a fixed order, living for the whole run.

#include <QString>
#include <functional>
#include <optional>

class QCoreApplication;
class QTranslator;

namespace platform {
class Application;
}

// Qt's own Russian texts (context menus of the fields, the input box's buttons), from the
// translations that Qt installs (Debian: qt6-translations-l10n). Nothing happens where they are
// missing: the English texts stay. The translator installed (owned by app), or nullptr.
QTranslator* LoadQtTranslations(QCoreApplication& app);

// Creates the main window FmainWin, which creates its About box and its two settings dialogs after
// its own controls, each with the values of its layout and then its creation handler.
void CreateForms();
// Destroys the main window with its dialogs and clears FmainWin.
void DestroyForms();

// Gives every window of the program its icon (the dialogs and message boxes without a window of
// their own above them among them), then creates the forms, runs afterCreate (if any), shows the
// main window and runs the event loop until it closes. An error that escapes start-up is shown in
// the exception display. The exit code is always 0.
int RunProgram(platform::Application& app, const std::function<void()>& afterCreate = {});

// The clock's address given on the command line (--clock HOST[:PORT]).
struct ClockAddress {
    QString host;
    QString port;  // empty: the LAN dialog's own
};
// HOST or HOST:PORT, HOST an IPv4 address or a host name, with a port from 1 to 65535; nothing
// for any other text (an IPv6 address among them: the clock is reached over IPv4).
std::optional<ClockAddress> ParseClockAddress(const QString& text);

// What the command line asks of the window at start.
struct StartOptions {
    std::optional<ClockAddress> clock;  // --clock: the LAN dialog's address and port
    bool readAll = false;               // --read: read all parameters once the window shows
};
// Applies the options to the forms just created: the clock's address into the LAN dialog, and
// with readAll a press of the read-all button as soon as the event loop runs (the window shown).
void ApplyStartOptions(const StartOptions& options);
