// The reference of the start-up benchmark: a minimal Qt Widgets program with a menu bar and a
// status bar, linked with the same Qt modules as ntpclock-config. It exits after its first paint
// (ShowProbe.h).

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "ShowProbe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&Файл"));
    file->addAction(QStringLiteral("&Выход"), &window, &QWidget::close);
    window.menuBar()->addMenu(QStringLiteral("&Настройка"))->addAction(QStringLiteral("COM-&порт"));
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Ожидание")));
    window.setCentralWidget(new QLabel(QStringLiteral("Minimal")));
    window.resize(640, 480);
    new bench::ExitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
