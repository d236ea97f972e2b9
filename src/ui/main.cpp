#include <QCommandLineParser>
#include <QList>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

#include "links/Transports.h"
#include "platform/ExceptionDisplay.h"
#include "platform/WindowsConsole.h"
#include "ui/Startup.h"

namespace {

// Qt's own options, which the application object takes (-platform offscreen, -style fusion ...):
// accepted, so that they are not refused as unknown, and left out of the help.
struct QtOption {
    const char* name;
    bool takesValue;
};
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

int UsageError(const QString& text) {
    platform::WriteText(stderr, QStringLiteral("ntpclock-config: %1\n").arg(text).toStdString());
    return 2;
}

// What Qt reports while the application object reaches the window system. Without a display
// Qt writes several lines and aborts; the program says it in one line and exits with 2 instead.
// Anything else reported meanwhile is passed on once the application object stands.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QtMessageHandler previousHandler = nullptr;
QList<HeldMessage>* heldMessages = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const QByteArray display = qgetenv("DISPLAY");
        const QString why =
            display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                ? QStringLiteral("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)")
                : QStringLiteral("cannot reach the display %1")
                      .arg(display.isEmpty() ? QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"))
                                             : QString::fromLocal8Bit(display));
        platform::WriteText(stderr, "ntpclock-config: " + why.toStdString() + "\n");
        std::fflush(stderr);
        std::_Exit(2);
    }
    heldMessages->append({type, QByteArray(context.category), text});
}

void PassHeldMessages() {
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& m : *heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
    delete heldMessages;
    heldMessages = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    platform::AttachParentConsole();  // --help, --version and --trace reach the console
#endif
    QCoreApplication::setApplicationName(QStringLiteral("ntpclock-config"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NTPCLOCK_VERSION));

    // The command line is read before the window system is reached: --help, --version and every
    // usage error work without a display.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Программа настройки NTP-часов"));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption clock(
        QStringLiteral("clock"),
        QStringLiteral("Адрес часов в окне настройки LAN-порта при запуске (по умолчанию "
                       "192.168.0.60:80)."),
        QStringLiteral("HOST[:PORT]"));
    parser.addOption(clock);
    const QCommandLineOption read(
        QStringLiteral("read"),
        QStringLiteral("Считать все параметры часов сразу после запуска, как кнопка «Считать "
                       "все параметры» (по LAN-порту: с адресом --clock или 192.168.0.60:80)."));
    parser.addOption(read);
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Выводить в стандартный поток ошибок каждый посланный и принятый кадр: "
                       "время, канал, направление, байты и их расшифровку (пароли скрыты)."));
    parser.addOption(trace);
    for (const QtOption& q : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(q.name));
        if (q.takesValue) option.setValueName(QStringLiteral("VALUE"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments)) return UsageError(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        platform::WriteText(stdout, parser.helpText()
                                        .replace(QStringLiteral("<executable_name>"),
                                                 QCoreApplication::applicationName())
                                        .toStdString());
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << QCoreApplication::applicationName() << ' '
                            << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return UsageError(QStringLiteral("unexpected argument '%1'")
                              .arg(parser.positionalArguments().constFirst()));
    }
    StartOptions options;
    options.readAll = parser.isSet(read);
    if (parser.isSet(clock)) {
        options.clock = ParseClockAddress(parser.value(clock));
        if (!options.clock) {
            return UsageError(QStringLiteral("--clock expects HOST or HOST:PORT (HOST an IPv4 "
                                             "address or a host name; the clock is reached over "
                                             "IPv4) with a port from 1 to 65535, not '%1'")
                                  .arg(parser.value(clock)));
        }
    }

    heldMessages = new QList<HeldMessage>;
    previousHandler = qInstallMessageHandler(&HoldMessage);
    platform::Application app(argc, argv);
    PassHeldMessages();
    LoadQtTranslations(app);

    if (parser.isSet(trace)) {
        links::SetTransportTrace([](const std::string& line) {
            platform::WriteText(stderr, line + '\n');
            std::fflush(stderr);
        });
    }
    return RunProgram(app, [&options] { ApplyStartOptions(options); });
}
