#include <QCommandLineParser>
#include <QTextStream>
#include <optional>

#include "platform/ExceptionDisplay.h"
#include "ui/FmainWin.h"
#include "ui/LANportDlg.h"
#include "ui/Startup.h"

int main(int argc, char** argv) {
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
    // --help and --version work without a display: they are answered before the window system
    // is reached. Everything else is parsed after the application has taken its own options
    // (-platform, -display, ...).
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    for (const QString& a : raw.mid(1)) {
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
        if (!address) {
            QTextStream(stderr) << "ntpclock-config: --clock expects HOST or HOST:PORT with a port "
                                   "from 1 to 65535, not '"
                                << parser.value(clock) << "'\n";
            return 2;
        }
    }
    return RunProgram(app, [&address] {
        if (!address) return;
        TLANportDlg& lan = FmainWin->LanPortDialog();
        lan.SetHostText(address->host);
        if (!address->port.isEmpty()) lan.SetPortText(address->port);
    });
}
