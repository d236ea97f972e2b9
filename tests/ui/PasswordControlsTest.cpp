// The password controls of the main window and the LAN dialog's password field.
#include <QLineEdit>
#include <QTest>

#include "FormsFixture.h"
#include "ui_LANportDlg.h"

namespace {

using PasswordControlsTest = FormsTest;

// Reaches the controls through FmainWin->ui, since Main() is a protected member of the fixture and
// this is a free function.
void ExpectChangeControlsEnabled(bool enabled) {
    EXPECT_EQ(FmainWin->ui->EnewPass->isEnabled(), enabled);
    EXPECT_EQ(FmainWin->ui->EconfPass->isEnabled(), enabled);
    EXPECT_EQ(FmainWin->ui->BchgPass->isEnabled(), enabled);
}

TEST_F(PasswordControlsTest, TheBoxEnablesTheChangeControlsWhileChecked) {
    // The box is disabled at start and would ignore the click.
    Main().CBchgPass->setEnabled(true);
    QTest::mouseClick(Main().CBchgPass, Qt::LeftButton);
    ASSERT_TRUE(Main().CBchgPass->isChecked());
    ExpectChangeControlsEnabled(true);
    QTest::mouseClick(Main().CBchgPass, Qt::LeftButton);
    ExpectChangeControlsEnabled(false);

    // Also when the program clears the box.
    Main().CBchgPass->setChecked(true);
    ExpectChangeControlsEnabled(true);
    Main().CBchgPass->setChecked(false);
    ExpectChangeControlsEnabled(false);

    // Starting from a checked box shows that DisablePasswordChange clears it as well as disabling
    // it.
    Main().CBchgPass->setChecked(true);
    FmainWin->DisablePasswordChange();
    EXPECT_FALSE(Main().CBchgPass->isChecked());
    EXPECT_FALSE(Main().CBchgPass->isEnabled());
    ExpectChangeControlsEnabled(false);
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(PasswordControlsTest, AClickIntoAPasswordFieldEmptiesIt) {
    Main().CBchgPass->setEnabled(true);
    // The two fields of the main window are enabled only while the box is checked; disabled, they
    // would get no clicks.
    Main().CBchgPass->setChecked(true);
    // show() returns at once, unlike a modal run, so the loop can click into Epass.
    LanDlg()->show();
    for (QLineEdit* field : {Main().EnewPass, Main().EconfPass, LanDlg()->ui->Epass}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(field->maxLength(), 8);
        field->setText("abc");
        QTest::keyClicks(field, "d");  // typing does not empty it
        EXPECT_EQ(field->text(), "abcd");
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_EQ(field->text(), "");
        QTest::keyClicks(field, "xy");
        // Near the corner instead of the default centre: the place of the click makes no
        // difference.
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        EXPECT_EQ(field->text(), "");
    }
    LanDlg()->hide();
}

}  // namespace
