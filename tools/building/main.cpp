// ntpclock-building: the building's clocks in one window.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "building/BuildingWindow.h"
#include "building/CommandLine.h"
#include "building/RowsFile.h"
#include "platform/ExceptionDisplay.h"
#include "platform/StartUp.h"
#include "platform/WindowsConsole.h"

namespace {

// Ends the program with its status after the window's next paint once armed: what a timing script
// measures is the window shown, not only made.
class QuitAfterPaint final : public QObject {
  public:
    explicit QuitAfterPaint(QWidget& window) : window_(window) { window.installEventFilter(this); }
    void Arm(int exitStatus) {
        status_ = exitStatus;
        // The table's rows as they stand now, painted at the next turn of the loop.
        if (window_.isVisible()) window_.update();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (status_ && event->type() == QEvent::Paint) {
            const int status = *status_;
            QTimer::singleShot(0, qApp, [status] { QCoreApplication::exit(status); });
            status_.reset();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget& window_;
    std::optional<int> status_;
};

}  // namespace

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
    bool plan = false;
    if (!start.file.isEmpty()) {
        try {
            rows = building::ReadRowsFile(start.file, start.link.port, &plan);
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
    if (plan) window.SetPlan(start.file);
    const bool reading = start.read;
    if (reading) {
        QTimer::singleShot(0, &window, [&window] { window.Start(building::Action::Read); });
    }
    // --quit-after: the end comes once the window shows what there is to show (painted, with the
    // results of the read when there was one).
    QuitAfterPaint quit(window);
    if (start.quitAfter) {
        if (reading) {
            QObject::connect(&window, &building::BuildingWindow::actionFinished, app.get(),
                             [&window, &quit] { quit.Arm(window.LastExit()); });
        } else {
            quit.Arm(0);
        }
    }
    window.show();
    return QCoreApplication::exec();
}
