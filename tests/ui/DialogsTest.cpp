// The About box and the two settings dialogs: layout, closing, and the LAN dialog's confirmation.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>

#include "FormsFixture.h"
#include "ui/FormSupport.h"
#include "ui/PasswordInput.h"
#include "ui/PortComboBox.h"
#include "ui_AboutBox.h"
#include "ui_COMportDlg.h"
#include "ui_LANportDlg.h"

namespace {

using DialogsTest = FormsTest;

// The line break and the eight spaces after it belong to the text, because the tests compare
// recorded messages as whole strings. A change in the spacing alone makes them fail.
const QString kBadCharacter =
    QStringLiteral("Ошибка: допустимы только цифровые,\n        буквенные и знаковые символы.");
const QString kReadOnly =
    QStringLiteral("\t\t\tВНИМАНИЕ!\n\nБез пароля будет доступна только операция чтения.");

// Reads the entries by index, so blank entries are kept and an empty combo gives an empty list.
// Text typed into an editable combo is not an entry and does not show up here.
QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

// One expected widget of a form, looked up by its object name. The rectangle is in the coordinates
// of the widget's own parent, so a field in a group box is measured from that box and not from the
// dialog.
struct Place {
    const char* name;
    QRect rect;
    const char* caption;  // nullptr: not checked
};

// Checks each place in turn, searching the whole tree below the form, so nested widgets are found
// by name alone. A missing widget ends this helper through the ASSERT, leaving the later places
// unchecked, but the calling test carries on.
void ExpectPlaces(QWidget* form, std::initializer_list<Place> places) {
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* w = form->findChild<QWidget*>(QString::fromUtf8(p.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.rect);
        // A null caption skips the text check, while an empty string is still compared: the ""
        // given for Epass demands an empty field.
        if (!p.caption) continue;
        QString text;
        // At most one of the four casts matches. For another widget class the text stays empty, so
        // a caption given for a combo box would be compared with an empty string; combos therefore
        // pass nullptr.
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(w)) text = button->text();
        if (auto* box = qobject_cast<QGroupBox*>(w)) text = box->title();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
        EXPECT_EQ(text, QString::fromUtf8(p.caption));
    }
}

TEST_F(DialogsTest, AboutBoxLayout) {
    EXPECT_EQ(About()->windowTitle(), "О программе");
    EXPECT_EQ(About()->size(), QSize(298, 213));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(About()->minimumSize(), About()->maximumSize());
    ExpectPlaces(About(), {
                              {"Panel1", {8, 8, 281, 161}, nullptr},
                              {"ProgramIcon", {8, 8, 33, 33}, nullptr},
                              {"ProductName", {63, 16, 174, 13}, "Программа настройки NTP-часов"},
                              {"Version", {96, 40, 87, 13}, "Tessart v2.0"},
                              {"Copyright", {40, 64, 207, 13}, nullptr},
                              {"Comments", {8, 88, 263, 39}, nullptr},
                              {"OKButton", {111, 180, 75, 25}, "OK"},
                          });
    // ProgramIcon's rectangle above starts at 8, 8 within Panel1, not within the dialog; this
    // check fixes which parent the numbers refer to.
    EXPECT_EQ(About()->ui->ProgramIcon->parentWidget(), About()->ui->Panel1);
    EXPECT_FALSE(About()->ui->ProgramIcon->pixmap().isNull());
    EXPECT_TRUE(About()->ui->Comments->wordWrap());
    EXPECT_TRUE(About()->ui->OKButton->isDefault());
}

// The About box closes by its button, by Enter and by its close box, and leaves the main
// window as it was.
TEST_F(DialogsTest, AboutBoxCloses) {
    struct Row {
        const char* name;
        // Runs while the box is open modally, and has to close it.
        std::function<void()> close;
        int result;
    };
    const Row rows[] = {
        {"OK button", [] { QTest::mouseClick(About()->ui->OKButton, Qt::LeftButton); },
         QDialog::Accepted},
        {"Enter", [] { QTest::keyClick(About(), Qt::Key_Return); }, QDialog::Accepted},
        {"close box", [] { About()->close(); }, QDialog::Rejected},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(RunModal(Main().About, About(), row.close));
        EXPECT_FALSE(About()->isVisible());
        // The result tells the ways of closing apart: the button and Enter accept, while closing
        // the window goes through QDialog's reject.
        EXPECT_EQ(About()->result(), row.result);
        EXPECT_TRUE(FmainWin->isVisible());
        EXPECT_EQ(FmainWin->LinkInUse(), ntp::Link::Lan);
        EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), "Параметры порта");
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(DialogsTest, LanDialogLayout) {
    EXPECT_EQ(LanDlg()->windowTitle(), "Настройка LAN-порта");
    EXPECT_EQ(LanDlg()->size(), QSize(241, 232));
    EXPECT_EQ(LanDlg()->minimumSize(), LanDlg()->maximumSize());
    ExpectPlaces(LanDlg(), {
                               {"GBconvIP", {8, 16, 225, 153}, "NTP-часы"},
                               {"Laddr", {32, 32, 97, 13}, "IP-адрес"},
                               {"Eaddr", {32, 48, 97, 21}, "192.168.0.60"},
                               {"Lport", {152, 32, 41, 13}, "порт"},
                               {"Eport", {152, 48, 41, 21}, "80"},
                               {"Lpass", {32, 88, 161, 13}, "Пароль"},
                               {"Epass", {32, 104, 161, 21}, ""},
                               {"OKBtn", {31, 188, 75, 25}, "Установить"},
                               {"CancelBtn", {135, 188, 75, 25}, "Выход"},
                           });
    const Ui::TLANportDlg& ui = *LanDlg()->ui;
    EXPECT_EQ(ui.Epass->parentWidget(), ui.GBconvIP);
    EXPECT_EQ(ui.Epass->echoMode(), QLineEdit::Password);
    // Matches the eight characters ScreenedPassword takes, so nothing typed here is cut off later.
    EXPECT_EQ(ui.Epass->maxLength(), 8);
    EXPECT_EQ(ui.Epass->toolTip(), "Введите пароль");
    EXPECT_TRUE(ui.OKBtn->isDefault());
}

// Confirming the LAN dialog with one password after another: what is stored, the messages, and
// the password change offered. Before each, the serial link is in use with the change offered.
TEST_F(DialogsTest, LanConfirmationTakesThePasswordAndTheLink) {
    struct Row {
        const char* name;
        QString typed;
        // The text expected in State.CurPassword after the confirmation, with each refused
        // character replaced by '0'.
        std::string stored;
        // How many bad-character messages are expected, one for each replaced character.
        int badCharacters;
        bool changeOffered;
    };
    // Replacement counts characters as typed: "пр12" gives "0012" and two messages, although each
    // Cyrillic letter takes two bytes in UTF-8. Three blanks become "000", which is not empty, so
    // the password change is still offered; only the empty field withholds it.
    const Row rows[] = {
        {"a blank", "ab c", "ab0c", 1, true},
        {"two Cyrillic letters", "пр12", "0012", 2, true},
        {"printable ASCII only", "S3cr!t~", "S3cr!t~", 0, true},
        {"eight characters", "12345678", "12345678", 0, true},
        {"a character outside the code page", QString::fromUtf8("a\u4E2Db"), "a0b", 1, true},
        {"empty", "", "", 0, false},
        {"only blanks", "   ", "000", 3, true},
    };
    // Shown without a modal loop, so the test can click through all rows in one go and check at
    // the end of each that the dialog is still visible.
    LanDlg()->show();
    const Ui::TLANportDlg& lan = *LanDlg()->ui;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the opposite of what the click should bring about: serial marked,
        // LAN unmarked, port buttons enabled. Without this reset, a later row could pass on the
        // state left by the one before.
        FmainWin->SetLinkMark(ntp::Link::Serial, true);
        FmainWin->SetLinkMark(ntp::Link::Lan, false);
        FmainWin->SetPortButtonsEnabled(true);
        Main().CBchgPass->setEnabled(false);
        Main().CBchgPass->setChecked(false);
        // No row expects "old", so a confirmation that failed to store its password would be
        // noticed, also in the row where the stored text is empty.
        ntp::SetPassword(FmainWin->State.CurPassword, "old");
        lan.Epass->setText(row.typed);
        recorder.Clear();
        QString panelDuringWarning;
        bool boxDisabledDuringWarning = false;
        // Looks at the main window at the moment the read-only warning is raised, which the checks
        // after the click cannot do. It refers to this row's local variables and so is set anew
        // for each row before the click.
        recorder.onBox = [&](const testsupport::MessageRecorder::Box& box) {
            if (box.text != kReadOnly) return;
            panelDuringWarning = FmainWin->PanelText(StatusPanel::Link);
            boxDisabledDuringWarning = !Main().CBchgPass->isEnabled();
        };

        lan.OKBtn->click();

        EXPECT_EQ(ntp::PasswordText(FmainWin->State.CurPassword), row.stored);
        // Screening changes only the stored password; the field keeps the text as typed.
        EXPECT_EQ(lan.Epass->text(), row.typed);
        // Messages are compared in order and number. For "   " the list is three bad-character
        // texts and no read-only warning, since the screened password is "000".
        QStringList expected;
        for (int i = 0; i < row.badCharacters; ++i) expected << kBadCharacter;
        if (!row.changeOffered) expected << kReadOnly;
        EXPECT_EQ(recorder.Messages(), expected);
        EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), "IP-адрес:192.168.0.60 порт:80");
        EXPECT_EQ(FmainWin->LinkInUse(), ntp::Link::Lan);
        EXPECT_FALSE(FmainWin->LinkMarked(ntp::Link::Serial));
        EXPECT_FALSE(Main().SBOpenPort->isEnabled());
        EXPECT_FALSE(Main().SBClosePort->isEnabled());
        EXPECT_EQ(Main().CBchgPass->isEnabled(), row.changeOffered);
        EXPECT_FALSE(Main().CBchgPass->isChecked());
        // With an empty password the panel text and the disabled change box must already be in
        // place when the warning appears, not only after it is dismissed.
        if (!row.changeOffered) {
            EXPECT_EQ(panelDuringWarning, "IP-адрес:192.168.0.60 порт:80");
            EXPECT_TRUE(boxDisabledDuringWarning);
        }
        EXPECT_TRUE(LanDlg()->isVisible());  // the dialog stays open
    }
    EXPECT_TRUE(recorder.Errors().isEmpty());
}

// Covers the state the row-by-row test resets each time: a change box that is already checked. A
// non-empty password leaves it checked, an empty one unchecks and disables it along with the
// fields that depend on it.
TEST_F(DialogsTest, LanConfirmationKeepsTheChangeBoxCheckedOrClearsIt) {
    Main().CBchgPass->setEnabled(true);
    Main().CBchgPass->setChecked(true);
    LanDlg()->ui->Epass->setText("secret");
    LanDlg()->OKBtnClick();
    EXPECT_TRUE(Main().CBchgPass->isChecked());
    EXPECT_TRUE(Main().EnewPass->isEnabled());

    LanDlg()->ui->Epass->clear();
    LanDlg()->OKBtnClick();
    EXPECT_FALSE(Main().CBchgPass->isChecked());
    EXPECT_FALSE(Main().CBchgPass->isEnabled());
    EXPECT_FALSE(Main().EnewPass->isEnabled());
    EXPECT_FALSE(Main().EconfPass->isEnabled());
    EXPECT_FALSE(Main().BchgPass->isEnabled());
    // The recorder is not cleared between the two confirmations, so this single message also shows
    // that the one with "secret" raised none.
    EXPECT_EQ(recorder.Messages(), QStringList{kReadOnly});
}

TEST_F(DialogsTest, LanPanelTextComesFromTheFieldsAsTheyStand) {
    LanDlg()->ui->Eaddr->setText("127.0.0.1");
    LanDlg()->ui->Eport->setText("6000");
    LanDlg()->ui->Epass->setText("pw");
    LanDlg()->OKBtnClick();
    EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link), "IP-адрес:127.0.0.1 порт:6000");
    // The dialog's own text and the one in the status panel must agree after a confirmation.
    EXPECT_EQ(LanDlg()->LinkPanelText(), "IP-адрес:127.0.0.1 порт:6000");
}

// Enter confirms and keeps the dialog open; "Выход", Escape and the close box close it.
TEST_F(DialogsTest, LanDialogKeys) {
    struct Row {
        const char* name;
        std::function<void()> act;
        bool staysOpen;
    };
    const Row rows[] = {
        {"Enter", [] { QTest::keyClick(LanDlg(), Qt::Key_Return); }, true},
        {"Выход", [] { LanDlg()->ui->CancelBtn->click(); }, false},
        {"Escape", [] { QTest::keyClick(LanDlg(), Qt::Key_Escape); }, false},
        {"close box", [] { LanDlg()->close(); }, false},
    };
    // A non-empty password keeps the Enter row from raising the read-only warning while the dialog
    // is open.
    LanDlg()->ui->Epass->setText("pw");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts back a known text before each row, because a confirmation replaces it; the last
        // check of the loop relies on this to tell whether one took place.
        FmainWin->SetPanelText(StatusPanel::Link, "Параметры порта");
        bool openAfter = false;
        RunModal(Main().SetLAN, LanDlg(), [&] {
            row.act();
            openAfter = LanDlg()->isVisible();
            // After Enter the dialog is still open, so it has to be closed here to end the modal
            // run. The visibility is recorded first, or the row would look as if Enter had closed
            // it.
            if (openAfter) LanDlg()->reject();
        });
        EXPECT_EQ(openAfter, row.staysOpen);
        // A changed panel text means the settings were confirmed, so this ties the two together:
        // the key that keeps the dialog open confirms, and the ways of closing it do not.
        EXPECT_EQ(FmainWin->PanelText(StatusPanel::Link) != "Параметры порта", row.staysOpen);
    }
}

TEST_F(DialogsTest, SerialDialogLayoutAndLineDefaults) {
    EXPECT_EQ(ComDlg()->windowTitle(), "Настройка COM-порта");
    EXPECT_EQ(ComDlg()->size(), QSize(241, 390));
    EXPECT_EQ(ComDlg()->minimumSize(), ComDlg()->maximumSize());
    ExpectPlaces(ComDlg(), {
                               {"LPort", {8, 24, 38, 16}, "Порт"},
                               {"CBPort", {48, 24, 145, 21}, nullptr},
                               {"GBPortSet", {8, 72, 225, 257}, "Основные параметры"},
                               {"LBaudRate", {40, 32, 145, 13}, "Скорость передачи"},
                               {"CBBaudRate", {40, 48, 145, 21}, nullptr},
                               {"LByteSize", {40, 88, 145, 13}, "Биты данных"},
                               {"CBByteSize", {40, 104, 145, 21}, nullptr},
                               {"LParity", {40, 144, 145, 13}, "Четность"},
                               {"CBParity", {40, 160, 145, 21}, nullptr},
                               {"LStopBits", {40, 200, 145, 13}, "Стоповые биты"},
                               {"CBStopBits", {40, 216, 145, 21}, nullptr},
                               {"OKBtn", {31, 348, 75, 25}, "Установить"},
                               {"CancelBtn", {135, 348, 75, 25}, "Выход"},
                           });
    const Ui::TCOMportDlg& ui = *ComDlg()->ui;
    EXPECT_TRUE(ui.LPort->font().bold());
    EXPECT_EQ(ui.LPort->font().pixelSize(), 13);
    EXPECT_TRUE(ui.OKBtn->isDefault());
    // Unlike in the LAN dialog, the confirm button starts disabled here, though it is the default
    // button.
    EXPECT_FALSE(ui.OKBtn->isEnabled());
    EXPECT_TRUE(ui.CancelBtn->isEnabled());

    struct Row {
        QComboBox* combo;
        QStringList items;
        // Zero-based index of the entry selected at first: 10 in the baud rate list is "115200",
        // and 4 in the data bits list is "8".
        int selected;
    };
    const Row rows[] = {
        {ui.CBBaudRate,
         {"110", "300", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600",
          "115200", "230400", "460800", "921600", ""},
         10},
        {ui.CBByteSize, {"4", "5", "6", "7", "8"}, 4},
        {ui.CBParity, {"Нет", "Нечет", "Чет", "Маркер (1)", "Пробел (0)"}, 0},
        {ui.CBStopBits, {"1", "1.5", "2"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.combo->objectName().toStdString());
        EXPECT_TRUE(row.combo->isEditable());
        EXPECT_EQ(Items(row.combo), row.items);
        EXPECT_EQ(row.combo->currentIndex(), row.selected);
        // The combos are editable, so the text shown could differ from the selected entry; index
        // and text are therefore checked separately.
        EXPECT_EQ(row.combo->currentText(), row.items[row.selected]);
    }
}

TEST_F(DialogsTest, SerialDialogListsTheSystemsDevices) {
    // The expected list is computed from the ports of the machine running the test, so the test
    // also works where there are none: the list is then empty and the current index is -1.
    const QStringList expected = TCOMportDlg::SerialDeviceNames(QSerialPortInfo::availablePorts());
    EXPECT_EQ(Items(ComDlg()->ui->CBPort), expected);
    EXPECT_EQ(ComDlg()->ui->CBPort->currentIndex(), expected.isEmpty() ? -1 : 0);
    EXPECT_TRUE(ComDlg()->ui->CBPort->isEditable());
#ifndef Q_OS_WIN
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        // Here entries are full device paths, so the port's system location is looked for and not
        // its short name.
        EXPECT_TRUE(expected.contains(port.systemLocation()));
    }
    for (const QString& name : expected)
        EXPECT_TRUE(name.startsWith("/dev/")) << name.toStdString();
#endif
}

// The device list is gathered off the start-up path; a dialog shown before anyone asked for it
// (as the menu shows it) has the list of program start in place, its first device selected.
TEST_F(DialogsTest, SerialDialogShownFirstHasTheDeviceList) {
    const QStringList expected = TCOMportDlg::SerialDeviceNames(QSerialPortInfo::availablePorts());
    // A fresh dialog, separate from the one ComDlg() returns, so that showing it is the first
    // thing done with it.
    TCOMportDlg dialog;
    dialog.show();
    EXPECT_EQ(Items(dialog.ui->CBPort), expected);
    EXPECT_EQ(dialog.ui->CBPort->currentIndex(), expected.isEmpty() ? -1 : 0);
    dialog.TakeDeviceList();  // a second time adds nothing
    EXPECT_EQ(Items(dialog.ui->CBPort), expected);
}

// Closing the port list is noticed however it closes, an item picked or not.
TEST_F(DialogsTest, SerialPortListNoticesEveryCloseUp) {
    TPortComboBox* ports = ComDlg()->ui->CBPort;
    ports->clear();
    ports->addItems({"/dev/nonexistent-serial-a", "/dev/nonexistent-serial-b"});  // nothing real
    // Attached after the list is filled, so only signals from the opening and closing below are
    // counted.
    QSignalSpy closeUps(ports, &TPortComboBox::ListClosed);
    ComDlg()->show();
    // The second round shows that the signal comes again on a repeated closing. Opening must not
    // raise it: before the list is hidden the count is 0 in round one and 1 in round two.
    for (int i = 1; i <= 2; ++i) {
        ports->showPopup();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return ports->view()->isVisible(); }));
        EXPECT_EQ(closeUps.count(), i - 1);
        ports->hidePopup();
        // Waits for the count instead of reading it at once, so the signal may also arrive through
        // the event loop.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return closeUps.count() == i; }));
    }
    ComDlg()->reject();
    EXPECT_EQ(closeUps.count(), 2);  // closing the dialog is no close-up
}

TEST_F(DialogsTest, SerialDialogClosesByExitEscapeAndCloseBox) {
    struct Row {
        const char* name;
        std::function<void()> close;
    };
    const Row rows[] = {
        {"Выход", [] { QTest::mouseClick(ComDlg()->ui->CancelBtn, Qt::LeftButton); }},
        {"Escape", [] { QTest::keyClick(ComDlg(), Qt::Key_Escape); }},
        {"close box", [] { ComDlg()->close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(RunModal(Main().SetPort, ComDlg(), row.close));
        EXPECT_FALSE(ComDlg()->isVisible());
        // All three ways reject, the exit button included, so none of them counts as a
        // confirmation, and the LAN link stays in use.
        EXPECT_EQ(ComDlg()->result(), QDialog::Rejected);
        EXPECT_EQ(FmainWin->LinkInUse(), ntp::Link::Lan);
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

// Calls the screening function directly, without the forms fixture, and so brings its own message
// recorder.
TEST(PasswordInputTest, ScreensEveryByteOutsidePrintableAsciiWithOneMessageEach) {
    testsupport::MessageRecorder recorder;
    struct Row {
        QString typed;
        std::string screened;
        int messages;
    };
    // The accepted range is 0x21 to 0x7E. In "\t!~\x7f" the tab and the last byte fall outside it
    // and become '0', while '!' and '~' are its two ends and stay, giving "0!~0" with two
    // messages. In "1234567я9" the eighth character is replaced and the ninth is dropped without a
    // message.
    const Row rows[] = {
        {"abc", "abc", 0},
        {"a b", "a0b", 1},
        {"\t!~\x7f", "0!~0", 2},
        {"яя", "00", 2},
        {"123456789", "12345678", 0},
        {"", "", 0},
        {"1234567я9", "12345670", 1},  // only the first eight characters are taken
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screened);
        recorder.Clear();
        EXPECT_EQ(forms::ScreenedPassword(row.typed), row.screened);
        // The expected list holds the same text as many times as the row says; a count of 0 makes
        // it empty, so an unexpected message fails the row too.
        EXPECT_EQ(recorder.Messages(),
                  QStringList(row.messages, forms::BadPasswordCharacterText()));
    }
}

}  // namespace
