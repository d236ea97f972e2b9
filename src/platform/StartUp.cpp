/*
 * Makes the Qt application object while holding back what Qt logs during its construction.
 * StartApplication sets the program name and an empty list, then installs HoldMessage: ordinary
 * messages gather in the list, while a fatal one ends the process with one line and status 2. Once
 * the object stands, PassHeldMessages puts the earlier handler back and replays the list through
 * it. The file-level variables carry this state, so starts must not overlap.
 */
#include "platform/StartUp.h"

#include <QList>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/WindowsConsole.h"

namespace platform {

namespace {

struct QtOption {
    const char* name;
    bool takesValue;
};
// Names stand without a dash. takesValue must be true where an option has an argument: otherwise
// the parser takes the next word, such as fusion in -style fusion, for a positional argument.
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"display", true},
    {"geometry", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"title", true},
    {"name", true},
    {"visual", true},
    {"style", true},
    {"stylesheet", true},
    {"session", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"widgetcount", false},
    {"sync", false},
    {"nograb", false},
    {"dograb", false},
};

// The category is copied because the context's pointer need not outlive the handler call; file,
// line and function are dropped.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QtMessageHandler previousHandler = nullptr;
// Non-null only from just before HoldMessage is installed until PassHeldMessages ends; the
// functions here use it without a null check.
QList<HeldMessage>* heldMessages = nullptr;
const char* programName = "";

// The platform plugin asked for that Qt did not find, as Qt named it before it gave up; empty
// when it found the plugin (which then could not reach its display).
QString MissingPlugin() {
    static const QRegularExpression notFound(
        QStringLiteral("Could not find the Qt platform plugin \"([^\"]*)\""));
    for (const HeldMessage& m : *heldMessages) {
        const QRegularExpressionMatch match = notFound.match(m.text);
        if (match.hasMatch()) return match.captured(1);
    }
    return {};
}

// Why the window system could not be reached, in one line: the plugin missing and those there
// are (from Qt's own last words), or the display that is not set or cannot be reached.
QString WhyNoWindowSystem(const QString& fatal) {
    const QString plugin = MissingPlugin();
    if (!plugin.isEmpty()) {
        // The lazy group leaves out a closing full stop and blanks: "are: offscreen, xcb." gives
        // "offscreen, xcb".
        static const QRegularExpression available(
            QStringLiteral("Available platform plugins are: ([^\n]*?)\\.?\\s*$"));
        const QRegularExpressionMatch match = available.match(fatal);
        return QStringLiteral("no Qt platform plugin '%1' (-platform or QT_QPA_PLATFORM)%2")
            .arg(plugin, match.hasMatch() ? QStringLiteral("; there are: ") + match.captured(1)
                                          : QString());
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    return QStringLiteral("cannot reach the display %1")
        .arg(display.isEmpty() ? QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"))
                               : QString::fromLocal8Bit(display));
}

// Qt aborts when a handler returns from a fatal message, so the process must end in here. _Exit
// runs no destructors or exit handlers and need not flush streams, hence the fflush before it.
void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const QString why = WhyNoWindowSystem(text);
        WriteText(stderr, std::string(programName) + ": " + why.toStdString() + "\n");
        std::fflush(stderr);
        std::_Exit(2);
    }
    heldMessages->append({type, QByteArray(context.category), text});
}

void PassHeldMessages() {
    // Restored first, or the replay would come back to HoldMessage and append to the list being
    // walked.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : *heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
    delete heldMessages;
    heldMessages = nullptr;
}

}  // namespace

void AddQtOptions(QCommandLineParser& parser) {
    for (const QtOption& q : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(q.name));
        if (q.takesValue) option.setValueName(QStringLiteral("VALUE"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

std::unique_ptr<Application> StartApplication(int& argc, char** argv, const char* program) {
    programName = program;
    heldMessages = new QList<HeldMessage>;
    previousHandler = qInstallMessageHandler(&HoldMessage);
    auto app = std::make_unique<Application>(argc, argv);
    PassHeldMessages();
    return app;
}

}  // namespace platform
