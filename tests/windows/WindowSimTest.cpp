// The window of the Windows build against a simulated clock already running on loopback, given
// as NTPCLOCK_SIM_UDP=127.0.0.1:PORT (scripts/windows starts the Linux ntpclock-sim and runs this
// under wine): the address as --clock gives it, then a read-all (by the button, or by --read at
// start) fills the fields.
// NTPCLOCK_SCREENSHOT=FILE.png saves the window after the read-all, to be looked at.
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

#include "ui/FormsFixture.h"
#include "ui/LANportDlg.h"
#include "ui_FmainWin.h"

namespace {

class WindowSimTest : public FormsTest {
  protected:
    void SetUp() override {
        const QString clock = qEnvironmentVariable("NTPCLOCK_SIM_UDP");
        // This test exists for the simulated clock: without one it fails rather than passing
        // unseen.
        ASSERT_FALSE(clock.isEmpty())
            << "no simulated clock: NTPCLOCK_SIM_UDP=127.0.0.1:PORT names the ntpclock-sim that "
               "scripts/windows starts";
        clock_ = ParseClockAddress(clock);
        ASSERT_TRUE(clock_.has_value()) << clock.toStdString();
        FormsTest::SetUp();
        // As the program applies --clock HOST:PORT.
        ApplyStartOptions({clock_, false});
    }
    // The fields the read-all fills, emptied.
    QList<QLineEdit*> EmptiedEdits() {
        Ui::TFmainWin& m = Main();
        const QList<QLineEdit*> edits = {m.Egate1, m.Egate2, m.Egate3, m.Egate4, m.Emask1, m.Emask2,
                                         m.Emask3, m.Emask4, m.Esvr1,  m.Esvr2,  m.Esvr3,  m.Esvr4,
                                         m.Eclk1,  m.Eclk2,  m.Eclk3,  m.Eclk4,  m.Esync,  m.Edcf};
        for (QLineEdit* e : edits) e->clear();
        recorder.Clear();  // what the emptied fields' own checks said
        FmainWin->Timer2.SetEnabled(false);
        return edits;
    }
    void ExpectFilled(const QList<QLineEdit*>& edits);

    std::optional<ClockAddress> clock_;
};

TEST_F(WindowSimTest, ReadAllFillsTheFields) {
    const QList<QLineEdit*> edits = EmptiedEdits();
    Main().BRdAll->click();
    ExpectFilled(edits);

    const QString shot = qEnvironmentVariable("NTPCLOCK_SCREENSHOT");
    if (!shot.isEmpty()) {
        EXPECT_TRUE(FmainWin->grab().save(shot)) << shot.toStdString();
    }
}

// --clock with --read: the read-all once the window is shown, nothing pressed.
TEST_F(WindowSimTest, ReadAtStartFillsTheFields) {
    const QList<QLineEdit*> edits = EmptiedEdits();
    ApplyStartOptions({clock_, true});
    ExpectFilled(edits);
}

void WindowSimTest::ExpectFilled(const QList<QLineEdit*>& edits) {
    Ui::TFmainWin& m = Main();
    ASSERT_TRUE(testsupport::WaitUntil(
        [] { return !FmainWin->Timer1.Enabled() && FmainWin->Timer2.Enabled(); }));
    EXPECT_TRUE(FmainWin->PanelText(StatusPanel::Exchange).startsWith("Успешная передача"))
        << FmainWin->PanelText(StatusPanel::Exchange).toStdString();
    for (QLineEdit* e : edits) {
        bool number = false;
        e->text().toInt(&number);
        EXPECT_TRUE(number) << e->objectName().toStdString() << ": '" << e->text().toStdString()
                            << "'";
    }
    for (QComboBox* c : {m.CBSecErr, m.CBTzone, m.CBTimeInt, m.CBDateInt})
        EXPECT_FALSE(c->currentText().isEmpty()) << c->objectName().toStdString();
    EXPECT_TRUE(recorder.Errors().empty()) << recorder.Errors().join(u'|').toStdString();
}

}  // namespace
