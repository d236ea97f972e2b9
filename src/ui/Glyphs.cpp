/*
 * Draws the program's pictures with QPainter, without image files. ClockFace works in a 32-unit
 * coordinate system and so scales to any side, while PortGlyph uses fixed pixel positions on a
 * 20-pixel square. ProgramIcon wraps ClockFace in an icon engine that draws a size on first
 * request and keeps it; the two port icons are drawn at once, from one routine with different plug
 * positions and lamp colours.
 */
#include "ui/Glyphs.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>

namespace forms {

namespace {

// PortGlyph's coordinates reach 19.5 and do not scale with this value, so the two must change
// together.
constexpr int kGlyphSide = 20;

QPixmap Blank(int side) {
    QPixmap pixmap(side, side);
    // A new pixmap has undefined contents until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void DrawHand(QPainter& p, double angleDeg, double length, double width) {
    p.save();
    // The hand is drawn upwards from the origin, so the angle counts clockwise from twelve
    // o'clock. Save and restore keep the rotation and pen from the caller.
    p.rotate(angleDeg);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, 0), QPointF(0, -length));
    p.restore();
}

// The socket on the right, the plug with its cable coming from the left, plugOffset pixels away
// from the socket (0: plugged in).
QPixmap PortGlyph(double plugOffset, const QColor& lamp) {
    QPixmap pixmap = Blank(kGlyphSide);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0xA0, 0xA0, 0xA8));
    p.drawRect(QRectF(13.5, 2.5, 5, 11));  // socket
    p.setBrush(QColor(0x50, 0x50, 0x58));
    // A larger plugOffset moves the plug right. With 3.0, x is 9.5 and the pins end at 13, just
    // short of the socket's edge at 13.5; with -3.0, x is 3.5 and they end at 7.
    const double x = 6.5 + plugOffset;
    p.drawRect(QRectF(x - 4, 4.5, 5, 7));  // plug body
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    p.drawLine(QPointF(x + 1, 6.5), QPointF(x + 3.5, 6.5));  // pins
    p.drawLine(QPointF(x + 1, 9.5), QPointF(x + 3.5, 9.5));
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
    p.drawLine(QPointF(0.5, 8), QPointF(x - 4, 8));  // cable
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(lamp);
    p.drawEllipse(QRectF(13, 14.5, 5, 5));  // lamp below the socket
    return pixmap;
}

}  // namespace

QPixmap ClockFace(int side) {
    QPixmap pixmap = Blank(side);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(side / 2.0, side / 2.0);
    // From here one unit is side / 32 pixels and the origin is the centre. The rim reaches 14 +
    // 1.25 = 15.25 units, inside the 16 available.
    p.scale(side / 32.0, side / 32.0);
    p.setPen(QPen(QColor(0x1E, 0x3C, 0x78), 2.5));
    p.setBrush(QColor(0xFA, 0xFA, 0xF0));
    p.drawEllipse(QPointF(0, 0), 14, 14);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
    for (int hour = 0; hour < 12; ++hour) {
        p.save();
        p.rotate(hour * 30.0);
        // The ticks at 12, 3, 6 and 9 are 3 units long, the others 1.5.
        p.drawLine(QPointF(0, -11.5), QPointF(0, hour % 3 == 0 ? -8.5 : -10));
        p.restore();
    }
    // An hour is 30 degrees and a minute 6, so 10 x 30 = 300 and 10 x 6 = 60.
    DrawHand(p, 300.0, 7.0, 2.2);  // ten o'clock
    DrawHand(p, 60.0, 10.0, 1.5);  // ten past
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC0, 0x20, 0x20));
    p.drawEllipse(QPointF(0, 0), 1.8, 1.8);
    return pixmap;
}

namespace {

// The program's icon, each face drawn when it is first asked for (by the window system, a
// task bar) rather than all at start-up.
class ClockFaceEngine : public QIconEngine {
  public:
    QIconEngine* clone() const override { return new ClockFaceEngine(*this); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : kSides) sizes << QSize(side, side);
        return sizes;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The shorter side decides, so 48 x 20 gives a face of 20. At least 1 keeps the pixmap
        // valid for painting when the requested size is empty.
        const int side = std::max(1, std::min(size.width(), size.height()));
        auto found = faces_.find(side);
        if (found == faces_.end()) found = faces_.insert(side, ClockFace(side));
        return *found;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QString key() const override { return QStringLiteral("ntpclock-clock-face"); }

  private:
    // These are only the sizes offered; pixmap() draws any other size too.
    static constexpr int kSides[] = {16, 24, 32, 48, 64};
    QHash<int, QPixmap> faces_;
};

}  // namespace

QIcon ProgramIcon() {
    // The icon takes ownership of the engine.
    return QIcon(new ClockFaceEngine);
}

QIcon OpenPortGlyph() {
    return QIcon(PortGlyph(3.0, QColor(0x30, 0xC0, 0x40)));
}

QIcon ClosePortGlyph() {
    return QIcon(PortGlyph(-3.0, QColor(0xD0, 0x30, 0x30)));
}

}  // namespace forms
