// The main window on a given screen and scale factor (the test is run once per screen, with
// QT_QPA_PLATFORM=offscreen:configfile=<screen> and QT_SCALE_FACTOR): where the window fits, it
// has the layout's size and place and nothing scrolls; where it does not, it fits into the
// screen's free area and every control can be scrolled to. The font grows with the scale factor
// as the layout does, so that every caption still fits its control.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include "FormsFixture.h"

namespace {

using ScalingTest = FormsTest;

QString Caption(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

TEST_F(ScalingTest, TheFormFitsTheScreenOrScrollsAndEveryControlCanBeReached) {
    const QScreen* screen = FmainWin->screen();
    ASSERT_NE(screen, nullptr);
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    const QRect free = screen->availableGeometry();
    SCOPED_TRACE(QStringLiteral("screen %1x%2 (logical), scale %3")
                     .arg(free.width())
                     .arg(free.height())
                     .arg(scale)
                     .toStdString());
    EXPECT_DOUBLE_EQ(FmainWin->devicePixelRatioF(), scale);

    const QPixmap shot = FmainWin->grab();
    EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), scale);
    EXPECT_EQ(shot.size(), (QSizeF(FmainWin->size()) * scale).toSize());
    if (const QString dir = qEnvironmentVariable("NTPCLOCK_SCREENSHOTS"); !dir.isEmpty()) {
        shot.save(QStringLiteral("%1/main-%2x%3-%4.png")
                      .arg(dir)
                      .arg(screen->geometry().width() * scale)
                      .arg(screen->geometry().height() * scale)
                      .arg(scale));
    }

    auto* scroll = FmainWin->findChild<QScrollArea*>(QStringLiteral("ClientScroll"));
    const int titleBar = FmainWin->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize layout(602, Main().MainMenu1->height() + 707);
    const bool fits =
        free.contains(QRect(QPoint(190, 105), QSize(layout.width(), layout.height() + titleBar)));
    if (fits) {
        EXPECT_EQ(FmainWin->pos(), QPoint(190, 105));
        EXPECT_EQ(FmainWin->size(), layout);
        EXPECT_EQ(Main().ClientArea->size(), QSize(602, 688));
        // Nothing scrolls: the controls stand in the client area itself.
        EXPECT_EQ(scroll, nullptr);
        EXPECT_EQ(Main().GBNetParam->parentWidget(), Main().ClientArea);
        // Made smaller than the layout, the window scrolls; back at its size, nothing shows of
        // the scroll area.
        const QSize shorter(layout.width(), 400);
        FmainWin->resize(shorter);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return FmainWin->size() == shorter; }));
        scroll = FmainWin->findChild<QScrollArea*>(QStringLiteral("ClientScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
        FmainWin->resize(layout);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return FmainWin->size() == layout; }));
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_EQ(Main().GBNetParam->mapTo(FmainWin, QPoint(0, 0)),
                  QPoint(8, 80 + Main().MainMenu1->height()));
        FmainWin->resize(shorter);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return FmainWin->size() == shorter; }));
    } else {
        EXPECT_TRUE(free.contains(QRect(FmainWin->pos(), FmainWin->size() + QSize(0, titleBar))));
        // Moved up into the screen, it may still hold the whole client area.
        const bool clipped = Main().ClientArea->width() < 602 || Main().ClientArea->height() < 688;
        if (clipped) {
            ASSERT_NE(scroll, nullptr);
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible() ||
                        scroll->horizontalScrollBar()->isVisible());
        } else {
            EXPECT_EQ(scroll, nullptr);
        }
    }
    // The status bar along the bottom edge, inside the window.
    EXPECT_EQ(Main().StatusBar1->geometry().bottom(), FmainWin->height() - 1);
    EXPECT_TRUE(Main().StatusBar1->isVisible());

    // Every control that takes the focus can be scrolled into view, and then lies wholly in it.
    for (QWidget* w : Main().ClientArea->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || w->focusProxy() || !w->isVisibleTo(FmainWin))
            continue;
        SCOPED_TRACE(w->objectName().toStdString());
        if (!scroll) {
            EXPECT_TRUE(Main().ClientArea->rect().contains(
                QRect(w->mapTo(Main().ClientArea, QPoint(0, 0)), w->size())));
            continue;
        }
        const QPoint centre = w->mapTo(scroll->widget(), w->rect().center());
        scroll->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
        QApplication::processEvents();
        const QRect place(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(place))
            << "viewport " << scroll->viewport()->width() << "x" << scroll->viewport()->height()
            << ", control at " << place.x() << "," << place.y() << " " << place.width() << "x"
            << place.height();
    }

    // The form's font is the layout's 10 pixels, drawn at the scale factor like the layout: every
    // caption still fits its control.
    EXPECT_EQ(FmainWin->font().pixelSize(), 10);
    for (QWidget* w : FmainWin->findChildren<QWidget*>()) {
        const QString text = Caption(w);
        if (text.isEmpty() || w->objectName().startsWith("qt_") ||
            w->objectName().startsWith("StatusPanel"))
            continue;
        SCOPED_TRACE(w->objectName().toStdString());
        const QFontMetrics fm(w->font(), w);
        if (qobject_cast<QLabel*>(w)) {
            EXPECT_LE(fm.horizontalAdvance(text), static_cast<QLabel*>(w)->contentsRect().width());
        } else if (qobject_cast<QCheckBox*>(w)) {
            EXPECT_LE(w->sizeHint().width(), w->width());
        } else if (qobject_cast<QPushButton*>(w)) {
            EXPECT_LE(fm.horizontalAdvance(text) + 6, w->width());
        }
    }
}

}  // namespace
