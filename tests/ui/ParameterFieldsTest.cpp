// The parameter fields: defaults, item lists, input rules, the two clamps and the warnings of
// the non-volatile box.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>

#include "FormsFixture.h"
#include "ui/CSpinEdit.h"

namespace {

using ParameterFieldsTest = FormsTest;

// The message expected when a click has just checked the box. It is compared whole, so the tabs
// and line breaks belong to the expected text.
const QString kNowChecked =
    QStringLiteral("\t\t  ВНИМАНИЕ!\n\nВсе предыдущие установки будут потеряны");
// The counterpart for a click that has just cleared the box; its leading blanks count in the
// comparison too.
const QString kNowClear = QStringLiteral(
    "\t        ВНИМАНИЕ!\n\n    Все изменения будут потеряны\n  после выключения питания часов");

QWidget* Field(const char* name) {
    return FmainWin->findChild<QWidget*>(QString::fromUtf8(name));
}
// Finds line edits alone. The name of a combo box gives nullptr here, because the edit part inside
// it does not carry that name.
QLineEdit* Edit(const char* name) {
    return FmainWin->findChild<QLineEdit*>(QString::fromUtf8(name));
}
// Returns nullptr when the name belongs to another kind of widget, and the typing test uses this
// to tell combo boxes from plain edits.
QComboBox* List(const char* name) {
    return FmainWin->findChild<QComboBox*>(QString::fromUtf8(name));
}

// Reads the shown text of the three kinds of field, so that one table can hold the defaults of
// them all. For a combo box this is the text of its edit part, which need not belong to a selected
// item.
QString TextOf(QWidget* w) {
    if (auto* spin = qobject_cast<TCSpinEdit*>(w)) return spin->text();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    return {};
}

TEST_F(ParameterFieldsTest, DefaultsAndInputLimits) {
    struct Row {
        const char* name;
        const char* text;
        int maxLength;  // of the edit part; 0 for the spin fields
    };
    const Row rows[] = {
        {"Egate1", "192", 3},  {"Egate2", "168", 3},   {"Egate3", "0", 3},
        {"Egate4", "1", 3},    {"Emask1", "255", 3},   {"Emask2", "255", 3},
        {"Emask3", "255", 3},  {"Emask4", "0", 3},     {"Eclk1", "192", 3},
        {"Eclk2", "168", 3},   {"Eclk3", "0", 3},      {"Eclk4", "60", 3},
        {"Esvr1", "51", 3},    {"Esvr2", "145", 3},    {"Esvr3", "123", 3},
        {"Esvr4", "29", 3},    {"Esync", "3600", 0},   {"Edcf", "43200", 0},
        {"CBSecErr", "0", 3},  {"CBTzone", "0", 3},    {"CBTimeInt", "25", 3},
        {"CBDateInt", "5", 3}, {"CSpinEHDT", "8", 0},  {"CSpinEMDT", "0", 0},
        {"CSpinESDT", "0", 0}, {"CSpinEHNT", "19", 0}, {"CSpinEMNT", "0", 0},
        {"CSpinESNT", "0", 0}, {"EnewPass", "", 8},    {"EconfPass", "", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = Field(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(TextOf(w), QString::fromUtf8(row.text));
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The default is text in the edit part and not a selection, so code that reads the
            // index at start gets -1 although the field shows a number.
            EXPECT_EQ(combo->currentIndex(), -1);
            EXPECT_TRUE(combo->isEditable());
            EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
            // A completer would extend what is typed with a matching item, and the field would
            // then hold characters that nobody entered.
            EXPECT_EQ(combo->lineEdit()->completer(), nullptr);
            EXPECT_EQ(combo->lineEdit()->maxLength(), row.maxLength);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && row.maxLength > 0) {
            EXPECT_EQ(edit->maxLength(), row.maxLength);
        }
    }
    EXPECT_EQ(Main().EnewPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Main().EconfPass->echoMode(), QLineEdit::Password);
    // Typing into Esync and Edcf stops at 5 characters; a text set by the program is kept whole.
    for (QLineEdit* period : {Main().Esync, Main().Edcf}) {
        // 4320 lies within the bounds, so the clamp leaves it alone. The typed 0 makes 43200, five
        // characters and exactly the maximum, and the 1 after it is refused.
        period->setText("4320");
        period->end(false);
        QTest::keyClicks(period, "01");
        EXPECT_EQ(period->text(), "43200");
        // Six characters with the value 43200, so the clamp has no reason to act. A maxLength of 5
        // would have cut the text to 04320, so the limit has to be kept on typing and not by that
        // property.
        period->setText("043200");
        EXPECT_EQ(period->text(), "043200");
    }
}

TEST_F(ParameterFieldsTest, ItemListsAreOrderedByPosition) {
    struct Row {
        const char* name;
        int count;
        std::vector<std::pair<int, const char*>> items;  // position, text
    };
    // The position encodes the value: CBSecErr holds index - 99, CBTzone index - 12, and the two
    // interval lists the index itself. Values above zero carry a plus sign in the two signed
    // lists, and zero has no sign.
    const Row rows[] = {
        {"CBSecErr",
         199,
         {{0, "-99"}, {1, "-98"}, {98, "-1"}, {99, "0"}, {100, "+1"}, {198, "+99"}}},
        {"CBTzone", 25, {{0, "-12"}, {11, "-1"}, {12, "0"}, {13, "+1"}, {24, "+12"}}},
        {"CBTimeInt", 100, {{0, "0"}, {1, "1"}, {10, "10"}, {99, "99"}}},
        {"CBDateInt", 100, {{0, "0"}, {5, "5"}, {25, "25"}, {99, "99"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QComboBox* combo = List(row.name);
        ASSERT_EQ(combo->count(), row.count);
        for (const auto& [index, text] : row.items) EXPECT_EQ(combo->itemText(index), text);
    }
    // Selecting by position shows the item's text.
    Main().CBSecErr->setCurrentIndex(104);
    EXPECT_EQ(Main().CBSecErr->currentText(), "+5");
    Main().CBTzone->setCurrentIndex(9);
    EXPECT_EQ(Main().CBTzone->currentText(), "-3");
}

// Typed input that no frame could carry is refused as it is typed.
TEST_F(ParameterFieldsTest, TypingIsHeldToWhatTheFieldsCanCarry) {
    struct Row {
        const char* name;
        const char* typed;
        const char* result;  // the field emptied first
    };
    // A refused character is dropped and typing goes on, so 1a2 gives 12. A signed field takes a
    // sign or a lone 0 first: in 1- the digit is refused and the minus stays, and after 0 nothing
    // more fits. The third character is the last, so +999 ends as +99.
    const Row rows[] = {
        {"Egate1", "1a2", "12"},    {"Eclk4", "2545", "254"},  {"Esvr2", "-1", "1"},
        {"Emask3", " 25", "25"},    {"CBSecErr", "5a", ""},    {"CBSecErr", "+999", "+99"},
        {"CBSecErr", "-12", "-12"}, {"CBSecErr", "1-", "-"},   {"CBSecErr", "-123", "-12"},
        {"CBSecErr", "05", "0"},    {"CBTzone", "0+", "0"},    {"CBTzone", "+5", "+5"},
        {"CBTzone", "++5", "+5"},   {"CBTimeInt", "+1a", "1"}, {"CBTimeInt", "1234", "123"},
        {"CBDateInt", "-7", "7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.typed);
        QLineEdit* edit = Edit(row.name);
        // For a combo box the keys must go to its inner line edit, which Edit() does not find by
        // the row's name.
        if (QComboBox* combo = List(row.name)) edit = combo->lineEdit();
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(row.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(row.result));
    }
}

// The two periods keep free printable text, so that the clamp sees signs, hexadecimal numbers
// and blanks; letters outside ASCII are refused.
TEST_F(ParameterFieldsTest, PeriodsTakeOnlyPrintableAscii) {
    for (QLineEdit* field : {Main().Esync, Main().Edcf}) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->setText("3600");
        // With the whole text selected an accepted letter would replace it. The unchanged 3600 and
        // the empty recorder together show that the key was refused before the text changed.
        field->selectAll();
        TypeText(field, QStringLiteral("я"));
        EXPECT_EQ(field->text(), "3600");
        EXPECT_TRUE(recorder.boxes.empty());

        field->end(false);
        // A blank is printable ASCII and the fifth character, so it is accepted. The check then
        // rejects the text as a number, because a trailing blank is not allowed.
        QTest::keyClick(field, Qt::Key_Space);
        EXPECT_EQ(field->text(), "3600 ");
        EXPECT_EQ(recorder.Errors(), QStringList{"'3600 ' is not a valid integer value."});
        // The next field's check for no boxes would fail on the error left by this one.
        recorder.Clear();
    }
}

// The clamp of both fields, row by row: the text set, what it becomes, and the error shown.
TEST_F(ParameterFieldsTest, ClampBringsThePeriodIntoItsBounds) {
    struct Row {
        const char* text;
        const char* result;
        const char* error;  // nullptr: no box
    };
    // Values from 60 to 43200 keep their text as written, leading zero, plus sign or blank
    // included. $E10 is 3600 and stays, 0x10 is 16 and becomes 60, $FFFF is 65535 and becomes
    // 43200. A negative number goes to the maximum and not the minimum, as it would in an unsigned
    // comparison. Text that is no number stays and brings one error.
    const Row rows[] = {
        {"99999", "43200", nullptr},
        {"43201", "43200", nullptr},
        {"59", "60", nullptr},
        {"0", "60", nullptr},
        {"-3600", "43200", nullptr},
        {"-1", "43200", nullptr},
        {"60", "60", nullptr},
        {"43200", "43200", nullptr},
        {"03600", "03600", nullptr},
        {"+100", "+100", nullptr},
        {" 100", " 100", nullptr},
        {"$E10", "$E10", nullptr},
        {"0x10", "60", nullptr},
        {"$FFFF", "43200", nullptr},
        {"", "", "'' is not a valid integer value."},
        {"-", "-", "'-' is not a valid integer value."},
        {"100 ", "100 ", "'100 ' is not a valid integer value."},
        {"12a", "12a", "'12a' is not a valid integer value."},
    };
    for (const char* name : {"Esync", "Edcf"}) {
        QLineEdit* field = Edit(name);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(name) + " '" + row.text + "'");
            // QLineEdit reports no change when it is given the text it already has. Starting from
            // 100, which no row contains in exactly that form, makes every row a real change.
            field->setText("100");
            recorder.Clear();
            field->setText(QString::fromUtf8(row.text));
            EXPECT_EQ(field->text(), QString::fromUtf8(row.result));
            if (row.error) {
                EXPECT_EQ(recorder.Errors(), QStringList{QString::fromUtf8(row.error)});
            } else {
                EXPECT_TRUE(recorder.boxes.empty());
            }
        }
    }
}

TEST_F(ParameterFieldsTest, DeletedPeriodShowsTheErrorThenTypingOneGivesTheMinimum) {
    for (QLineEdit* field : {Main().Esync, Main().Edcf}) {
        SCOPED_TRACE(field->objectName().toStdString());
        recorder.Clear();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        EXPECT_EQ(field->text(), "");
        EXPECT_EQ(recorder.Errors(), QStringList{"'' is not a valid integer value."});

        // The check runs at each key, so the 1 is seen as the whole number 1, below 60, and is
        // replaced at once. The count of boxes stays at one because clamping shows no message.
        QTest::keyClick(field, Qt::Key_1);
        EXPECT_EQ(field->text(), "60");
        EXPECT_EQ(recorder.boxes.size(), 1u);
    }
}

TEST_F(ParameterFieldsTest, MinusTypedInFrontOfAPeriodGivesTheMaximum) {
    Main().Esync->setCursorPosition(0);
    // The default 3600 becomes -3600, which just fits the five characters, and a negative value is
    // clamped to the maximum.
    QTest::keyClick(Main().Esync, Qt::Key_Minus);
    EXPECT_EQ(Main().Esync->text(), "43200");
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(ParameterFieldsTest, NonVolatileBoxWarnsOnEveryClickAndKeepsTheChange) {
    // Starts as true so that the later check for false proves two things: the callback ran, and
    // the box was already cleared while the message was open.
    bool stateDuringFirstBox = true;
    recorder.onBox = [&](const testsupport::MessageRecorder::Box&) {
        if (recorder.boxes.size() == 1) stateDuringFirstBox = Main().CBeeSave->isChecked();
    };
    QTest::mouseClick(Main().CBeeSave, Qt::LeftButton);
    EXPECT_FALSE(Main().CBeeSave->isChecked());
    EXPECT_FALSE(stateDuringFirstBox);
    QTest::mouseClick(Main().CBeeSave, Qt::LeftButton);
    EXPECT_TRUE(Main().CBeeSave->isChecked());
    // The box is checked at start, so the first click clears it and brings kNowClear, and the
    // second brings kNowChecked.
    EXPECT_EQ(recorder.Messages(), (QStringList{kNowClear, kNowChecked}));
    EXPECT_TRUE(recorder.Errors().isEmpty());
}

}  // namespace

namespace {

TEST_F(ParameterFieldsTest, DropDownListsOpenAtTheItemOfTheirText) {
    QComboBox* combo = Main().CBSecErr;  // "0", index 99, none selected
    combo->showPopup();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return combo->view()->isVisible(); }));
    // The list opens at the row whose text equals the edit's, although no item is selected.
    // Closing it without a choice must leave the index at -1, so opening alone does not select.
    EXPECT_EQ(combo->view()->currentIndex().row(), 99);
    combo->hidePopup();
    EXPECT_EQ(combo->currentIndex(), -1);  // nothing picked
    EXPECT_EQ(combo->currentText(), "0");
}

}  // namespace
