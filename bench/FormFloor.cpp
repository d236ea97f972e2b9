// The floor of the start-up benchmark: the main window's form (FmainWin.ui through uic) built
// and shown with the form's font, and nothing else: no logic, no dialogs, Qt Widgets only. It
// exits after its first paint (ShowProbe.h).

#include <QApplication>
#include <QFontDatabase>
#include <QMainWindow>

#include "ShowProbe.h"
#include "ui_FmainWin.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(10);
    window.setFont(font);
    Ui::TFmainWin ui;
    ui.setupUi(&window);
    window.move(190, 105);
    new bench::ExitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
