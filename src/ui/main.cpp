#include <QCommandLineParser>
#include <QTextStream>
#include <optional>

#include "links/LANportDlg.h"
#include "platform/ExceptionDisplay.h"
#include "ui/Startup.h"
#include "ui_LANportDlg.h"

namespace {

struct ClockAddress {
    QString host;
    QString port;  // empty: the dialog's own
};

// HOST or HOST:PORT; nothing when the text is not of that form.
std::optional<ClockAddress> ParseClock(const QString& text) {
    const qsizetype colon = text.lastIndexOf(u':');
    ClockAddress address{colon < 0 ? text : text.left(colon), colon < 0 ? QString() : text.mid(colon + 1)};
    if (address.host.isEmpty()) return std::nullopt;
    if (colon >= 0) {
        bool ok = false;
        const uint port = address.port.toUInt(&ok);
        if (!ok || port < 1 || port > 65535) return std::nullopt;
    }
    return address;
}

}  // namespace

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ntpclock-config"));
    QApplication::setApplicationVersion(QStringLiteral(NTPCLOCK_VERSION));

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
    parser.process(app);

    std::optional<ClockAddress> address;
    if (parser.isSet(clock)) {
        address = ParseClock(parser.value(clock));
        if (!address) {
            QTextStream(stderr) << "ntpclock-config: --clock expects HOST or HOST:PORT with a port "
                                   "from 1 to 65535, not '"
                                << parser.value(clock) << "'\n";
            return 2;
        }
    }
    return RunProgram(app, [&address] {
        if (!address) return;
        LANportDlg->ui->Eaddr->setText(address->host);
        if (!address->port.isEmpty()) LANportDlg->ui->Eport->setText(address->port);
    });
}
