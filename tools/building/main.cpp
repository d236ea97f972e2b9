// ntpclock-building: the building's clocks in one window.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "building/BuildingWindow.h"
#include "building/CommandLine.h"
#include "platform/ExceptionDisplay.h"
#include "platform/WindowsConsole.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const building::CommandLine line = building::ParseCommandLine(arguments);
    if (!line.start) {
        std::FILE* out = line.exit == 0 ? stdout : stderr;
        const QString text = line.exit == 0 ? line.text
                                            : QStringLiteral("ntpclock-building: ") + line.text +
                                                  QStringLiteral(" (--help lists the options)\n");
        platform::WriteText(out, text.toStdString());
        return line.exit;
    }
    platform::Application app(argc, argv);
    const building::StartOptions& start = *line.start;
    building::BuildingWindow window(start.link);
    const bool opened = start.file.isEmpty() || window.OpenList(start.file);
    const bool reading = opened && start.read;
    if (reading) {
        QTimer::singleShot(0, &window, [&window] { window.Start(building::Action::Read); });
    }
    if (start.quitAfter) {
        if (reading) {
            QObject::connect(&window, &building::BuildingWindow::actionFinished, &app,
                             [&app, &window] { app.exit(window.LastExit()); });
        } else {
            QTimer::singleShot(0, &app, [&app, opened] { app.exit(opened ? 0 : 1); });
        }
    }
    window.show();
    return app.exec();
}
