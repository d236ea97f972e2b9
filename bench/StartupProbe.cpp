// The window program's start-up as main.cpp makes it (the application, the four forms, the main
// window shown), exiting after the main window's first paint (ShowProbe.h), so that the start-up
// benchmark measures the program's start-up without a hook in the program itself.

#include <QApplication>
#include <QMainWindow>

#include "ShowProbe.h"
#include "platform/ExceptionDisplay.h"
#include "ui/Startup.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    LoadQtTranslations(app);
    return RunProgram(app, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<QMainWindow*>(w))
                new bench::ExitAfterFirstPaint(window);
        }
    });
}
