// ntpclock-building: the building's clocks in one window.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "building/BuildingWindow.h"
#include "building/CommandLine.h"
#include "building/RowsFile.h"
#include "platform/ExceptionDisplay.h"
#include "platform/StartUp.h"
#include "platform/WindowsConsole.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    platform::AttachParentConsole();  // --help and --version reach the console
#endif
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Read before the window system is reached: --help, --version and most usage errors work
    // without a display.
    const building::CommandLine line = building::ParseCommandLine(arguments);
    if (!line.start) {
        std::FILE* out = line.exit == 0 ? stdout : stderr;
        const QString text = line.exit == 0 ? line.text
                                            : QStringLiteral("ntpclock-building: ") + line.text +
                                                  QStringLiteral(" (--help lists the options)\n");
        platform::WriteText(out, text.toStdString());
        return line.exit;
    }
    const building::StartOptions& start = *line.start;
    // The file given is read before the window system is reached: one that cannot be read ends
    // the program at once, as a wrong command line does.
    std::vector<building::Row> rows;
    if (!start.file.isEmpty()) {
        try {
            rows = building::ReadRowsFile(start.file, start.link.port);
        } catch (const building::FileError& e) {
            platform::WriteText(
                stderr, "ntpclock-building: " + start.file.toStdString() + ": " + e.what() + "\n");
            return 2;
        }
    }
    const std::unique_ptr<platform::Application> app =
        platform::StartApplication(argc, argv, "ntpclock-building");
    building::BuildingWindow window(start.link);
    window.Model().Append(std::move(rows));
    const bool reading = start.read;
    if (reading) {
        QTimer::singleShot(0, &window, [&window] { window.Start(building::Action::Read); });
    }
    if (start.quitAfter) {
        if (reading) {
            QObject::connect(&window, &building::BuildingWindow::actionFinished, app.get(),
                             [&window] { QCoreApplication::exit(window.LastExit()); });
        } else {
            QTimer::singleShot(0, app.get(), [] { QCoreApplication::exit(0); });
        }
    }
    window.show();
    return QCoreApplication::exec();
}
