// The window program's start-up as main.cpp makes it (the application, the four forms, the main
// window shown), exiting after the main window's first paint (ShowProbe.h). The start-up
// benchmark runs it while ntpclock-config has no NTPCLOCK_EXIT_AFTER_SHOW of its own.

#include <QApplication>
#include <QMainWindow>

#include "ShowProbe.h"
#include "platform/ExceptionDisplay.h"
#include "ui/Startup.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    return RunProgram(app, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<QMainWindow*>(w))
                new bench::ExitAfterFirstPaint(window);
        }
    });
}
