// The main window: its controls at start, their places, the menu and its check marks, the
// status bar, the speed buttons' group and the behaviour on resizing.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "FormsFixture.h"

namespace {

using MainWindowTest = FormsTest;

// Searches the whole tree below the main window, so a control inside a group box is found by its
// object name as well. The result is nullptr when no widget has that name, which is why the row
// loops stop on ASSERT_NE before they use it.
QWidget* Control(const char* name) {
    return FmainWin->findChild<QWidget*>(QString::fromUtf8(name));
}

// QAbstractButton covers check boxes, push buttons and tool buttons in one test. A widget of
// another kind gives an empty string, and CaptionsFitTheirControls relies on that to pass over
// widgets without a caption.
QString Caption(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
    return {};
}

TEST_F(MainWindowTest, CaptionsAndHints) {
    struct Row {
        const char* name;
        const char* caption;
    };
    const Row rows[] = {
        {"CBeeSave", "Сохранять в энергонезависимую память"},
        {"PformName", "Настройка параметров NTP-часов"},
        {"GBNetParam", "Параметры сети"},
        {"GBSyncParam", "Параметры синхронизации"},
        {"CBchgPass", "Сменить пароль"},
        {"GBchgPass", "Изменение пароля"},
        {"GBShowParam", "Параметры отображения"},
        {"BRdAll", "Считать все параметры"},
        {"BWrAll", "Сохранить все параметры"},
        {"BSetDef", "Установить исходные параметры"},
        {"LGate", "IP-адрес шлюза"},
        {"LMask", "Маска подсети"},
        {"LClock", "IP-адрес часов"},
        {"LServer", "IP-адрес NTP-сервера"},
        {"LSecErr", "Погрешность секунды, мкс"},
        {"LSyncInt", "Период синхронизации, с"},
        {"LDCFout", "Таймаут DCF-сигнала, с"},
        {"LTZone", "Часовой пояс, ч"},
        {"LTimeInt", "Показывать время, с"},
        {"LDateInt", "Показывать дату, с"},
        {"LDayTime", "Дневное время, ЧЧ:ММ:СС"},
        {"LNighTime", "Ночное время, ЧЧ:ММ:СС"},
        {"LnewPass", "Новый пароль"},
        {"LconfPass", "Подтверждение пароля"},
        {"BchgPass", "Изменить"},
    };
    EXPECT_EQ(FmainWin->windowTitle(), "Программа настройки NTP-часов");
    for (const Row& row : rows) {
        // The rows share the same expectation lines, so the trace is what tells which control
        // failed.
        SCOPED_TRACE(row.name);
        QWidget* w = Control(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Caption(w), QString::fromUtf8(row.caption));
    }
    EXPECT_TRUE(Main().PformName->font().bold());
    // alignment() also carries the vertical flag. The mask drops it, so the test holds for
    // horizontal centring alone.
    EXPECT_EQ(Main().PformName->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    // Row is used again here with its second field holding the tool tip instead of the caption.
    // BSetDef stands in both tables because its tip differs from its caption.
    const Row hints[] = {
        {"SBOpenPort", "Открыть COM-порт"},
        {"SBClosePort", "Закрыть COM-порт"},
        {"BSetDef", "В преобразователе будут установлены исходные значения параметров сети"},
        {"EnewPass", "Новый пароль"},
        {"EconfPass", "Подтверждение пароля"},
    };
    for (const Row& row : hints) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Control(row.name)->toolTip(), QString::fromUtf8(row.caption));
    }
}

TEST_F(MainWindowTest, ControlsStandAtTheirPlaces) {
    struct Row {
        const char* name;
        QRect place;  // in the parent: the client area or the group box
    };
    // A place is x, y, width, height. Because it is relative to the parent, equal numbers occur in
    // different group boxes: Egate1 and CBTimeInt both start at 16, 48. Esvr4 at 136, 216 inside
    // GBNetParam, itself at 8, 80, stands at 144, 296 in the client area.
    const Row rows[] = {
        {"CBeeSave", {8, 16, 241, 17}},        {"SBOpenPort", {536, 8, 25, 25}},
        {"SBClosePort", {568, 8, 25, 25}},     {"PformName", {8, 40, 585, 25}},
        {"GBNetParam", {8, 80, 281, 265}},     {"GBSyncParam", {312, 80, 281, 265}},
        {"CBchgPass", {8, 360, 111, 17}},      {"GBchgPass", {8, 392, 281, 145}},
        {"GBShowParam", {312, 392, 281, 265}}, {"BRdAll", {56, 560, 185, 25}},
        {"BWrAll", {56, 600, 185, 25}},        {"BSetDef", {56, 640, 185, 25}},
        {"Egate1", {16, 48, 33, 21}},          {"Emask2", {56, 104, 33, 21}},
        {"Eclk3", {96, 160, 33, 21}},          {"Esvr4", {136, 216, 33, 21}},
        {"CBSecErr", {16, 48, 145, 21}},       {"Esync", {16, 104, 129, 21}},
        {"Edcf", {16, 160, 129, 21}},          {"CBTzone", {16, 216, 145, 21}},
        {"CBTimeInt", {16, 48, 145, 21}},      {"CBDateInt", {16, 104, 145, 21}},
        {"CSpinEHDT", {16, 163, 41, 22}},      {"CSpinEMDT", {64, 163, 41, 22}},
        {"CSpinESDT", {112, 163, 41, 22}},     {"CSpinEHNT", {16, 219, 41, 22}},
        {"CSpinEMNT", {64, 219, 41, 22}},      {"CSpinESNT", {112, 219, 41, 22}},
        {"EnewPass", {16, 48, 153, 21}},       {"EconfPass", {16, 96, 153, 21}},
        {"BchgPass", {184, 96, 75, 25}},       {"LGate", {16, 32, 249, 13}},
        {"LDayTime", {16, 144, 249, 13}},      {"LNighTime", {16, 200, 249, 13}},
        {"BMemoGate", {184, 48, 75, 25}},      {"BMemoMask", {184, 104, 75, 25}},
        {"BMemoClk", {184, 160, 75, 25}},      {"BMemoSvr", {184, 216, 75, 25}},
        {"BMemoCor", {184, 48, 75, 25}},       {"BMemoSync", {184, 104, 75, 25}},
        {"BMemoDCF", {184, 160, 75, 25}},      {"BMemoTZ", {184, 216, 75, 25}},
        {"BMemoItime", {184, 48, 75, 25}},     {"BMemoIdate", {184, 104, 75, 25}},
        {"BMemoTday", {184, 160, 75, 25}},     {"BMemoTnight", {184, 216, 75, 25}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = Control(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), row.place);
        // The BMemo buttons share one caption, so it is tested here by the prefix of the name
        // instead of taking a row for each in the caption table.
        if (qobject_cast<QPushButton*>(w) && QString(row.name).startsWith("BMemo")) {
            EXPECT_EQ(Caption(w), "Сохранить");
        }
    }
    // Geometry alone cannot tell which box a control is in: BMemoSvr, BMemoTZ and BMemoTnight have
    // the same place. Searching from inside the box and comparing pointers proves the parentage.
    EXPECT_EQ(Main().GBShowParam->findChild<QWidget*>("BMemoTnight"), Main().BMemoTnight);
    EXPECT_EQ(Main().GBNetParam->findChild<QWidget*>("Esvr4"), Main().Esvr4);
}

TEST_F(MainWindowTest, ClientAreaAndStatusBar) {
    EXPECT_EQ(FmainWin->pos(), QPoint(190, 105));
    EXPECT_EQ(Main().ClientArea->size(), QSize(602, 688));
    EXPECT_EQ(Main().StatusBar1->height(), 19);
    EXPECT_EQ(Main().StatusBar1->width(), 602);
    // QRect::bottom() is y + height - 1, the last row inside the area. The status bar therefore
    // starts one below it, with no gap and no overlap.
    EXPECT_EQ(Main().StatusBar1->y(), Main().ClientArea->geometry().bottom() + 1);
    // 707 is the 688 of the client area plus the 19 of the status bar. The menu's height depends
    // on the style and font, so it is read from the widget.
    EXPECT_EQ(FmainWin->height(), Main().MainMenu1->height() + 707);
    EXPECT_EQ(FmainWin->windowIcon().isNull(), false);
    EXPECT_NE(FmainWin->maximumSize(), FmainWin->minimumSize());  // resizable

    // The two panels are labels, so that screen readers read them.
    const QList<QLabel*> panels = Main().StatusBar1->findChildren<QLabel*>();
    // Must stop the test on a wrong count, since both entries are indexed next.
    ASSERT_EQ(panels.size(), 2);
    // The order of findChildren follows the object tree and not the screen, so left and right are
    // told apart by x.
    QLabel* first = panels[0]->x() < panels[1]->x() ? panels[0] : panels[1];
    QLabel* second = first == panels[0] ? panels[1] : panels[0];
    EXPECT_EQ(first->text(), "Параметры порта");
    EXPECT_EQ(second->text(), "Состояние отправки данных");
    EXPECT_EQ(first->width(), 200);
    // Of the 602 pixels the first panel takes 200, so at most 402 are left for the second. The
    // looser bound of 300 leaves room for margins and spacing.
    EXPECT_GT(second->width(), 300);
    // A temporary message of a QStatusBar would hide the ordinary widgets added to it, so the
    // panels can be read only while there is none.
    EXPECT_TRUE(Main().StatusBar1->currentMessage().isEmpty());

    // Writing through SetPanelText and reading both the label and PanelText shows that
    // StatusPanel::Link is the left panel and that the two methods agree.
    FmainWin->SetPanelText(StatusPanel::Link, "IP-адрес:127.0.0.1 порт:80");
    FmainWin->SetPanelText(StatusPanel::Exchange, "Ожидание");
    EXPECT_EQ(first->text(), "IP-адрес:127.0.0.1 порт:80");
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), "IP-адрес:127.0.0.1 порт:80");
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Exchange), "Ожидание");

    // A long text is cut in its panel; it does not widen the window.
    const int width = FmainWin->width();
    FmainWin->SetPanelText(StatusPanel::Exchange, QString(300, u'Ш'));
    // A changed label asks for a new layout through the event queue. Without this call the width
    // would be compared before the long text could have any effect.
    QApplication::processEvents();
    EXPECT_EQ(FmainWin->width(), width);
}

TEST_F(MainWindowTest, StateAtStart) {
    EXPECT_TRUE(Main().CBeeSave->isChecked());
    EXPECT_FALSE(Main().SBOpenPort->isEnabled());
    EXPECT_FALSE(Main().SBClosePort->isEnabled());
    EXPECT_FALSE(Main().SBOpenPort->isChecked());
    // Being down and being enabled are separate states: SBClosePort is down from the start
    // although neither button accepts a click yet.
    EXPECT_TRUE(Main().SBClosePort->isChecked());
    EXPECT_TRUE(Main().SBOpenPort->isCheckable());
    EXPECT_EQ(Main().SBOpenPort->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Main().SBClosePort->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Main().SBOpenPort->iconSize(), QSize(20, 20));
    EXPECT_FALSE(Main().SBOpenPort->icon().isNull());
    EXPECT_FALSE(Main().SBClosePort->icon().isNull());
    EXPECT_FALSE(Main().CBchgPass->isEnabled());
    EXPECT_FALSE(Main().CBchgPass->isChecked());
    EXPECT_FALSE(Main().EnewPass->isEnabled());
    EXPECT_FALSE(Main().EconfPass->isEnabled());
    EXPECT_FALSE(Main().BchgPass->isEnabled());
    EXPECT_EQ(FmainWin->LinkInUse(), ntp::Link::Lan);

    // Both timers stand still at start, but their intervals and OnTimer are already in place, so
    // starting one needs no further set-up.
    EXPECT_FALSE(FmainWin->Timer1.Enabled());
    EXPECT_FALSE(FmainWin->Timer2.Enabled());
    EXPECT_EQ(FmainWin->Timer1.Interval(), 500);
    EXPECT_EQ(FmainWin->Timer2.Interval(), 2000);
    EXPECT_TRUE(FmainWin->Timer1.OnTimer);
    EXPECT_TRUE(FmainWin->Timer2.OnTimer);
    EXPECT_TRUE(ntp::PasswordText(FmainWin->State.CurPassword).empty());
    EXPECT_TRUE(ntp::PasswordText(FmainWin->State.NewPassword).empty());
    EXPECT_EQ(FmainWin->State.SentFlag, 0);
}

// Comparing whole lists of actions tests membership and order together: an item added, removed or
// moved fails. The ampersand stands before the mnemonic letter, and the two items of one menu must
// not share it. That is why SetPort marks one letter of the word for port and SetLAN another.
TEST_F(MainWindowTest, MenuItemsInOrderWithMnemonicsAndMarks) {
    const QList<QAction*> menus = Main().MainMenu1->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0], Main().MMFile->menuAction());
    EXPECT_EQ(menus[1], Main().MMSetup->menuAction());
    EXPECT_EQ(Main().MMFile->title(), "&Файл");
    EXPECT_EQ(Main().MMSetup->title(), "&Настройки");
    EXPECT_EQ(Main().MMFile->actions(), (QList<QAction*>{Main().About, Main().Exit}));
    EXPECT_EQ(Main().MMSetup->actions(), (QList<QAction*>{Main().SetPort, Main().SetLAN}));
    EXPECT_EQ(Main().About->text(), "&О программе");
    EXPECT_EQ(Main().Exit->text(), "&Выход");
    EXPECT_EQ(Main().SetPort->text(), "COM-&порт");
    EXPECT_EQ(Main().SetLAN->text(), "LAN-по&рт");
    EXPECT_TRUE(Main().SetPort->isCheckable());
    EXPECT_FALSE(Main().SetPort->isChecked());
    EXPECT_TRUE(Main().SetLAN->isChecked());
}

TEST_F(MainWindowTest, LinkInUseTestsTheFirstItemFirst) {
    struct Row {
        bool serial, lan;
        ntp::Link link;
    };
    // All four combinations of the two marks. With both set the serial link wins, and with neither
    // the answer is Link::None and not a default link.
    const Row rows[] = {{false, false, ntp::Link::None},
                        {true, false, ntp::Link::Serial},
                        {false, true, ntp::Link::Lan},
                        {true, true, ntp::Link::Serial}};
    for (const Row& row : rows) {
        // Both marks are written for every row, so nothing carries over from the row before.
        // Reading both back afterwards shows that setting one does not clear the other, as an
        // exclusive action group would.
        FmainWin->SetLinkMark(ntp::Link::Serial, row.serial);
        FmainWin->SetLinkMark(ntp::Link::Lan, row.lan);
        EXPECT_EQ(FmainWin->LinkMarked(ntp::Link::Serial), row.serial);
        EXPECT_EQ(FmainWin->LinkMarked(ntp::Link::Lan), row.lan);
        EXPECT_EQ(Main().SetPort->isChecked(), row.serial);
        EXPECT_EQ(FmainWin->LinkInUse(), row.link);
    }
}

// A click on a settings item opens its dialog modally and moves no check mark, whichever of
// the two is marked.
TEST_F(MainWindowTest, ClickingASettingsItemOnlyOpensItsDialog) {
    struct Row {
        const char* name;
        // A pointer to member, so that a row can name the item without a form at hand;
        // Main().*row.item fetches the action from the form of this test.
        QAction* Ui::TFmainWin::*item;
        bool lanDialog;
        bool serialMarked;
    };
    const Row rows[] = {
        {"SetLAN while LAN", &Ui::TFmainWin::SetLAN, true, false},
        {"SetPort while LAN", &Ui::TFmainWin::SetPort, false, false},
        {"SetPort while serial", &Ui::TFmainWin::SetPort, false, true},
        {"SetLAN while serial", &Ui::TFmainWin::SetLAN, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FmainWin->SetLinkMark(ntp::Link::Serial, row.serialMarked);
        FmainWin->SetLinkMark(ntp::Link::Lan, !row.serialMarked);
        // The two dialogs are different classes, and the conditional operator needs a common type.
        // Casting one side to QDialog* lets the other convert to it.
        QDialog* dialog = row.lanDialog ? static_cast<QDialog*>(LanDlg()) : ComDlg();
        // trigger() does not return until the dialog closes, so the reject() has to run from
        // inside the modal loop. RunModal queues it before it triggers the item and returns true
        // if the dialog was visible and modal at that moment.
        EXPECT_TRUE(RunModal(Main().*row.item, dialog, [dialog] { dialog->reject(); }));
        EXPECT_FALSE(dialog->isVisible());
        // Triggering a checkable action toggles it by default. Equal marks before and after show
        // that the click on the item leaves no such change behind.
        EXPECT_EQ(FmainWin->LinkMarked(ntp::Link::Serial), row.serialMarked);
        EXPECT_EQ(FmainWin->LinkMarked(ntp::Link::Lan), !row.serialMarked);
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

// At most one of the two speed buttons is down, and both may be up.
TEST_F(MainWindowTest, SpeedButtonsFormOneGroup) {
    // The buttons are disabled at start, and a disabled button ignores mouse clicks, so the rows
    // below would test nothing without this call.
    FmainWin->SetPortButtonsEnabled(true);
    ASSERT_TRUE(Main().SBOpenPort->isEnabled());
    ASSERT_TRUE(Main().SBClosePort->isEnabled());
    struct Row {
        const char* name;
        QToolButton* Ui::TFmainWin::*clicked;
        bool openDown, closeDown;
    };
    // The order of the rows matters, as each starts from the state the one before left. At the
    // start the close button is down: the first click puts open down and lifts close, the second
    // lifts open and leaves both up. An exclusive QButtonGroup would refuse that second step,
    // because it keeps its checked button down.
    const Row rows[] = {
        {"open while up", &Ui::TFmainWin::SBOpenPort, true, false},
        {"open while down", &Ui::TFmainWin::SBOpenPort, false, false},
        {"close while both up", &Ui::TFmainWin::SBClosePort, false, true},
        {"close while down", &Ui::TFmainWin::SBClosePort, false, false},
        {"open again", &Ui::TFmainWin::SBOpenPort, true, false},
        {"close while open down", &Ui::TFmainWin::SBClosePort, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(Main().*row.clicked, Qt::LeftButton);
        EXPECT_EQ(Main().SBOpenPort->isChecked(), row.openDown);
        EXPECT_EQ(Main().SBClosePort->isChecked(), row.closeDown);
    }
    FmainWin->SetPortButtonsEnabled(false);
    EXPECT_FALSE(Main().SBOpenPort->isEnabled());
    EXPECT_FALSE(Main().SBClosePort->isEnabled());
}

TEST_F(MainWindowTest, ResizingKeepsPlacesAndMovesTheChangePasswordBoxWithTheRightEdge) {
    const QRect net = Main().GBNetParam->geometry();
    const QRect show = Main().GBShowParam->geometry();
    const QRect setDef = Main().BSetDef->geometry();
    const QRect openPort = Main().SBOpenPort->geometry();
    // At start the box's right edge is 8 + 111 - 1 = 118, so in a client area of 602 the gap is
    // 484. With a client area 800 wide the same gap puts the right edge at 316 and x at 206; at
    // 500 wide x becomes -94, partly outside the window.
    const int rightGap = Main().ClientArea->width() - Main().CBchgPass->geometry().right();
    const QSize start = FmainWin->size();

    // One size larger than the start and one smaller. The starting size comes last, so that the
    // check after the loop can show that nothing has drifted.
    for (const QSize size : {QSize(800, 900), QSize(500, 600), start}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        FmainWin->resize(size);
        // A resize may take effect later, depending on the window system. The geometry is read
        // only after the new size has arrived and the pending layout events have run.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return FmainWin->size() == size; }));
        QApplication::processEvents();
        EXPECT_EQ(Main().GBNetParam->geometry(), net);
        EXPECT_EQ(Main().GBShowParam->geometry(), show);
        EXPECT_EQ(Main().BSetDef->geometry(), setDef);
        EXPECT_EQ(Main().SBOpenPort->geometry(), openPort);
        EXPECT_EQ(Main().ClientArea->width() - Main().CBchgPass->geometry().right(), rightGap);
        EXPECT_EQ(Main().CBchgPass->y(), 360);
        EXPECT_EQ(Main().CBchgPass->size(), QSize(111, 17));
        EXPECT_EQ(Main().StatusBar1->geometry().bottom(), FmainWin->height() - 1);
        EXPECT_EQ(Main().StatusBar1->width(), size.width());
    }
    // Back at the starting width the box is at its first x again, so moves out and back leave no
    // remainder.
    EXPECT_EQ(Main().CBchgPass->x(), 8);
}

// With the form font, no caption of the four forms is cut off.
TEST_F(MainWindowTest, CaptionsFitTheirControls) {
    // The casts give the list one element type, since the four forms are of different classes.
    for (QWidget* form : {static_cast<QWidget*>(FmainWin), static_cast<QWidget*>(About()),
                          static_cast<QWidget*>(ComDlg()), static_cast<QWidget*>(LanDlg())}) {
        for (QWidget* w : form->findChildren<QWidget*>()) {
            const QString text = Caption(w);
            // findChildren also returns the widgets that Qt creates inside its own controls, whose
            // names begin with qt_. Their size is Qt's affair and is not tested here.
            if (text.isEmpty() || w->objectName().startsWith("qt_")) continue;
            SCOPED_TRACE(w->objectName().toStdString());
            // Metrics are taken per widget because fonts differ: PformName is bold and so needs
            // more width than the same text in the form font.
            const QFontMetrics fm(w->font());
            if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
                // A wrapped label can fit any width by adding lines, so its height is what has to
                // suffice.
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            } else if (label) {
                // contentsRect() leaves out the frame and margins, where no text can be drawn.
                EXPECT_LE(fm.horizontalAdvance(text), label->contentsRect().width());
            } else if (qobject_cast<QCheckBox*>(w)) {
                // The size hint includes the indicator and its spacing, which the text width alone
                // would miss.
                EXPECT_LE(w->sizeHint().width(), w->width());
            } else if (qobject_cast<QPushButton*>(w)) {
                // The text must leave 6 pixels of the button's width: a button 75 wide can hold a
                // caption of up to 69.
                EXPECT_LE(fm.horizontalAdvance(text) + 6, w->width());
            } else if (qobject_cast<QGroupBox*>(w)) {
                // A title must leave 16 pixels of the box's width, so in a box 281 wide it may
                // take up to 265.
                EXPECT_LE(fm.horizontalAdvance(text) + 16, w->width());
            }
        }
    }
}

}  // namespace
