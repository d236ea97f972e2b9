// The serial settings dialog on a given screen and scale factor (run once per screen, as the
// main window's scaling test is): where it fits, it has the layout's size and nothing scrolls;
// where it does not, it fits into the screen's free area, and every control can be scrolled to
// and used there.
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "FormsFixture.h"
#include "ui_COMportDlg.h"

namespace {

using DialogScalingTest = FormsTest;

// Scrolls the area so that w's bottom right corner is at the viewport's, as far as the bars go.
void ScrollTo(QScrollArea* scroll, QWidget* w) {
    const QPoint end = w->mapTo(scroll->widget(), QPoint(w->width(), w->height()));
    scroll->verticalScrollBar()->setValue(end.y() - scroll->viewport()->height());
    scroll->horizontalScrollBar()->setValue(end.x() - scroll->viewport()->width());
}

TEST_F(DialogScalingTest, TheSerialDialogFitsTheScreenOrScrollsToEveryControl) {
    TCOMportDlg* dialog = ComDlg();
    ASSERT_NE(dialog, nullptr);
    const QRect free = dialog->screen()->availableGeometry();
    SCOPED_TRACE(QStringLiteral("screen %1x%2 (logical)")
                     .arg(free.width())
                     .arg(free.height())
                     .toStdString());
    const int titleBar = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize layout(241, 390);
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("DialogScroll"));
    if (free.height() >= layout.height() + titleBar && free.width() >= layout.width()) {
        EXPECT_EQ(dialog->size(), layout);
        EXPECT_EQ(scroll, nullptr);
        return;
    }
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(dialog->height() + titleBar, free.height());
    EXPECT_LE(dialog->width(), free.width());
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    dialog->show();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dialog->isVisible(); }));
    EXPECT_TRUE(free.contains(dialog->geometry())) << "on the screen, centred in its free area";

    // Each control, scrolled to, stands wholly inside the dialog; the last ones can be clicked.
    Ui::TCOMportDlg& d = *dialog->ui;
    for (QWidget* w :
         std::initializer_list<QWidget*>{d.CBPort, d.CBBaudRate, d.CBByteSize, d.CBParity,
                                         d.CBStopBits, d.OKBtn, d.CancelBtn}) {
        SCOPED_TRACE(w->objectName().toStdString());
        ScrollTo(scroll, w);
        const QRect shown(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
            << shown.y() << " in " << scroll->viewport()->height();
    }
    bool confirmed = false;
    QObject::connect(dialog, &TCOMportDlg::Confirmed, [&] { confirmed = true; });
    d.OKBtn->setEnabled(true);
    ScrollTo(scroll, d.OKBtn);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(confirmed);
    dialog->hide();
}

}  // namespace
