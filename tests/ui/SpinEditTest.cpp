// The integer spin fields of the display times: bounds, steps, typed text and leaving the field.
#include <QLineEdit>
#include <QTest>

#include "FormsFixture.h"
#include "ui/CSpinEdit.h"

namespace {

using SpinEditTest = FormsTest;

// The line edit inside the spin box, found as a child because Qt keeps the spin box's own
// lineEdit() accessor protected.
QLineEdit* EditOf(TCSpinEdit* spin) {
    return spin->findChild<QLineEdit*>();
}

TEST_F(SpinEditTest, BoundsAndStep) {
    for (TCSpinEdit* hours : {Main().CSpinEHDT, Main().CSpinEHNT}) {
        EXPECT_EQ(hours->minimum(), 0);
        EXPECT_EQ(hours->maximum(), 23);
        EXPECT_EQ(hours->singleStep(), 1);
    }
    for (TCSpinEdit* field :
         {Main().CSpinEMDT, Main().CSpinESDT, Main().CSpinEMNT, Main().CSpinESNT}) {
        EXPECT_EQ(field->minimum(), 0);
        EXPECT_EQ(field->maximum(), 59);
        EXPECT_EQ(field->singleStep(), 1);
    }
    // The up and down buttons have to be shown, so a field reduced to keyboard entry fails here.
    EXPECT_NE(Main().CSpinEHDT->buttonSymbols(), QAbstractSpinBox::NoButtons);
}

TEST_F(SpinEditTest, StepsStayWithinTheBounds) {
    struct Row {
        const char* name;
        // A pointer to member, resolved with Main().*row.field, so a row names a field of the form
        // without holding a widget.
        TCSpinEdit* Ui::TFmainWin::*field;
        int start;
        Qt::Key key;
        int result;
    };
    // At a bound the value stays and does not wrap: 23 up is 23, not 0. The page keys move by one,
    // where a plain QSpinBox moves by ten: 30 becomes 31, not 40.
    const Row rows[] = {
        {"hour up", &Ui::TFmainWin::CSpinEHDT, 8, Qt::Key_Up, 9},
        {"hour up at 23", &Ui::TFmainWin::CSpinEHDT, 23, Qt::Key_Up, 23},
        {"hour down at 0", &Ui::TFmainWin::CSpinEHNT, 0, Qt::Key_Down, 0},
        {"minute up at 59", &Ui::TFmainWin::CSpinEMDT, 59, Qt::Key_Up, 59},
        {"second down", &Ui::TFmainWin::CSpinESNT, 30, Qt::Key_Down, 29},
        {"page up steps by one", &Ui::TFmainWin::CSpinEMNT, 30, Qt::Key_PageUp, 31},
        {"page down steps by one", &Ui::TFmainWin::CSpinEHNT, 19, Qt::Key_PageDown, 18},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TCSpinEdit* spin = Main().*row.field;
        spin->setValue(row.start);
        QTest::keyClick(spin, row.key);
        EXPECT_EQ(spin->value(), row.result);
        EXPECT_EQ(spin->text(), QString::number(row.result));
    }
    // A step from a typed text beyond the bound ends at the bound.
    Main().CSpinEMDT->setValue(10);
    QTest::keyClicks(EditOf(Main().CSpinEMDT), "5");  // "105"
    QTest::keyClick(Main().CSpinEMDT, Qt::Key_Up);
    EXPECT_EQ(Main().CSpinEMDT->value(), 59);
}

// Value() takes in the text as it stands: what a Save reads when the focus did not move.
TEST_F(SpinEditTest, ValueInterpretsTheTypedText) {
    struct Row {
        const char* text;
        int value;
    };
    // Text that holds no number counts as 0, and numbers are brought into 0 to 59: "75" gives 59,
    // "-5" gives 0. The field is then rewritten in plain form, so "07" shows as "7".
    const Row rows[] = {
        {"75", 59}, {"abc", 0}, {"", 0},     {"-", 0},   {"+", 0},
        {"-5", 0},  {"07", 7},  {"+12", 12}, {"59", 59}, {"999999999", 59},
    };
    TCSpinEdit* minutes = Main().CSpinEMNT;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // No row results in 33, so a Value() that merely kept the old number would fail in each of
        // them.
        minutes->setValue(33);
        // QLineEdit::setText() bypasses the validator, which is how "abc" gets into a field that
        // refuses letters when typed.
        EditOf(minutes)->setText(QString::fromUtf8(row.text));
        EXPECT_EQ(minutes->Value(), row.value);
        EXPECT_EQ(minutes->value(), row.value);
        EXPECT_EQ(minutes->text(), QString::number(row.value));
    }
}

TEST_F(SpinEditTest, LettersAreRefusedWhileTyping) {
    TCSpinEdit* seconds = Main().CSpinESDT;
    EditOf(seconds)->clear();
    // The "a" is dropped and the digits around it join to "12".
    QTest::keyClicks(seconds, "1a2");
    EXPECT_EQ(seconds->text(), "12");
}

TEST_F(SpinEditTest, LeavingTheFieldBringsTheTypedTextIntoTheBounds) {
    // A widget gets the keyboard focus only in the active window; without this the waits for
    // hasFocus() below could not succeed.
    ASSERT_TRUE(ActivateMain());
    struct Row {
        const char* typed;
        const char* shown;
    };
    const Row rows[] = {{"75", "59"}, {"", "0"}, {"-", "0"}, {"-7", "0"}, {"42", "42"}};
    TCSpinEdit* minutes = Main().CSpinEMDT;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // 17 is the result of no row, so an ignored edit cannot pass for a correct one.
        minutes->setValue(17);
        minutes->setFocus();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return minutes->hasFocus(); }));
        minutes->selectAll();
        // Emptied by a key press, as a user would do it. The "" row then types nothing more and so
        // tests leaving an empty field.
        QTest::keyClick(minutes, Qt::Key_Delete);
        QTest::keyClicks(minutes, QString::fromUtf8(row.typed));
        EXPECT_EQ(minutes->text(), QString::fromUtf8(row.typed));  // as typed while editing

        // Losing the focus is what brings the text into the bounds: "75" still stands while
        // editing and turns into "59" here.
        Main().CSpinESDT->setFocus();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !minutes->hasFocus(); }));
        EXPECT_EQ(minutes->text(), QString::fromUtf8(row.shown));
        EXPECT_EQ(minutes->value(), QString::fromUtf8(row.shown).toInt());
    }
}

}  // namespace
