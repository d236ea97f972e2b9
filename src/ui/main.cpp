/*
 * Turns the command line into StartOptions and hands them to RunProgram once the application
 * object exists. Help, version and usage errors return before that object is created, with exit
 * code 0 for the first two and 2 for an error.
 */
#include <QCommandLineParser>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "links/Transports.h"
#include "platform/ExceptionDisplay.h"
#include "platform/StartUp.h"
#include "platform/WindowsConsole.h"
#include "ui/Startup.h"

namespace {

int UsageError(const QString& text) {
    platform::WriteText(stderr, QStringLiteral("ntpclock-config: %1\n").arg(text).toStdString());
    return 2;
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
    // A single dash then works like two: -read means --read, not the four short options r, e, a
    // and d.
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
    // Options have to be added before parse, which fails on one the parser does not know.
    platform::AddQtOptions(parser);

    QStringList arguments;
    // With no application object yet, Qt cannot supply the arguments. argv[0] stays in the list
    // because parse takes the first entry as the program name.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // parse only reports failure, whereas process would print the error and exit by itself.
    if (!parser.parse(arguments)) return UsageError(parser.errorText());
    // addHelpOption also defines --help-all but returns only the help option, so the other is
    // looked up by name. Help is tested first and wins over --version.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object helpText puts a placeholder where the program name
        // belongs.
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
        // A port out of range, as in clock:70000, gives no value and ends in the usage error
        // rather than falling back to the default address.
        options.clock = ParseClockAddress(parser.value(clock));
        if (!options.clock) {
            return UsageError(QStringLiteral("--clock expects HOST or HOST:PORT (HOST an IPv4 "
                                             "address or a host name; the clock is reached over "
                                             "IPv4) with a port from 1 to 65535, not '%1'")
                                  .arg(parser.value(clock)));
        }
    }

    // Held until main returns, so the application outlives the forms, which RunProgram destroys
    // before it returns.
    const std::unique_ptr<platform::Application> started =
        platform::StartApplication(argc, argv, "ntpclock-config");
    platform::Application& app = *started;
    LoadQtTranslations(app);

    // Set before RunProgram so that the exchange started by --read is traced too.
    if (parser.isSet(trace)) {
        links::SetTransportTrace([](const std::string& line) {
            platform::WriteText(stderr, line + '\n');
            std::fflush(stderr);
        });
    }
    // Capturing options by reference is enough, since the callback runs inside RunProgram, before
    // the forms are shown.
    return RunProgram(app, [&options] { ApplyStartOptions(options); });
}
