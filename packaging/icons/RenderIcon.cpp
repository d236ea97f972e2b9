// Renders the programs' icons into the PNG files beside this file: the window's clock face as the
// window draws it (forms::ClockFace), and the building window's four small clock faces, two over
// two, each that same face at half the side. Not part of the build; run once by hand after the
// drawing changes:
//   g++ -std=c++20 -fPIC -Isrc packaging/icons/RenderIcon.cpp src/ui/Glyphs.cpp \
//       $(pkg-config --cflags --libs Qt6Gui) -o /tmp/render-icon && /tmp/render-icon
//       packaging/icons
// (from the repository root, with QT_QPA_PLATFORM=offscreen). The SVG files beside them draw the
// same.

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <functional>

#include "ui/Glyphs.h"

namespace {

// Four clock faces of half the side, one in each quarter.
QPixmap BuildingFaces(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const int half = side / 2;
    const QPixmap face = forms::ClockFace(half);
    for (const int y : {0, side - half}) {
        for (const int x : {0, side - half}) p.drawPixmap(x, y, face);
    }
    return pixmap;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const struct {
        const char* program;
        std::function<QPixmap(int)> draw;
    } icons[] = {{"ntpclock-config", forms::ClockFace}, {"ntpclock-building", BuildingFaces}};
    for (const auto& icon : icons) {
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString path =
                QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(icon.program)).arg(side);
            if (!icon.draw(side).save(path, "PNG")) return 1;
        }
    }
    return 0;
}
