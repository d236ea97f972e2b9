#include <QCommandLineParser>
#include <QTextStream>
#include <cstdio>
#include <optional>

#include "links/Transports.h"
#include "platform/ExceptionDisplay.h"
#include "ui/FmainWin.h"
#include "ui/LANportDlg.h"
#include "ui/Startup.h"
#ifdef _WIN32
#include "platform/WindowsConsole.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    platform::AttachParentConsole();  // --help, --version and --trace reach the console
#endif
    QCoreApplication::setApplicationName(QStringLiteral("ntpclock-config"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NTPCLOCK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Программа настройки NTP-часов"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption clock(
        QStringLiteral("clock"),
        QStringLiteral("Адрес часов в окне настройки LAN-порта при запуске (по умолчанию "
                       "192.168.0.60:80)."),
        QStringLiteral("HOST[:PORT]"));
    parser.addOption(clock);
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Выводить в стандартный поток ошибок каждый посланный и принятый кадр: "
                       "время, канал, направление, байты и их расшифровку (пароли скрыты)."));
    parser.addOption(trace);
    // --help and --version work without a display: they are answered before the window system
    // is reached. Everything else is parsed after the application has taken its own options
    // (-platform, -display, ...).
    const auto badClock = [](const QString& value) {
        QTextStream(stderr) << "ntpclock-config: --clock expects HOST or HOST:PORT (HOST an IPv4 "
                               "address or a host name; the clock is reached over IPv4) with a "
                               "port from 1 to 65535, not '"
                            << value << "'\n";
        return 2;
    };
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QString& a = raw[i];
        // A bad clock address is refused before the window system is reached, too.
        if (a.startsWith(QLatin1String("--clock="))) {
            if (!ParseClockAddress(a.mid(8))) return badClock(a.mid(8));
        } else if (a == QLatin1String("--clock") && i + 1 < raw.size()) {
            if (!ParseClockAddress(raw[i + 1])) return badClock(raw[i + 1]);
        }
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-?") {
            QTextStream(stdout) << parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                             QCoreApplication::applicationName());
            return 0;
        }
        if (a == "-v" || a == "--version") {
            QTextStream(stdout) << QCoreApplication::applicationName() << ' '
                                << QCoreApplication::applicationVersion() << '\n';
            return 0;
        }
    }

    platform::Application app(argc, argv);
    if (!parser.parse(QCoreApplication::arguments())) {
        QTextStream(stderr) << "ntpclock-config: " << parser.errorText() << "\n";
        return 2;
    }
    std::optional<ClockAddress> address;
    if (parser.isSet(clock)) {
        address = ParseClockAddress(parser.value(clock));
        if (!address) return badClock(parser.value(clock));
    }
    if (parser.isSet(trace)) {
        links::SetTransportTrace([](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        });
    }
    return RunProgram(app, [&address] {
        if (!address) return;
        TLANportDlg& lan = FmainWin->LanPortDialog();
        lan.SetHostText(address->host);
        if (!address->port.isEmpty()) lan.SetPortText(address->port);
    });
}
