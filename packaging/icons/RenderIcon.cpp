// Renders the program icon as drawn by the window (forms::ClockFace) into the PNG files beside
// this file. Not part of the build; run once by hand after the drawing changes:
//   g++ -std=c++20 -fPIC -Isrc packaging/icons/RenderIcon.cpp src/ui/Glyphs.cpp \
//       $(pkg-config --cflags --libs Qt6Gui) -o /tmp/render-icon && /tmp/render-icon
//       packaging/icons
// (from the repository root, with QT_QPA_PLATFORM=offscreen).

#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include "ui/Glyphs.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral("%1/ntpclock-config-%2.png").arg(folder).arg(side);
        if (!forms::ClockFace(side).save(path, "PNG")) return 1;
    }
    return 0;
}
