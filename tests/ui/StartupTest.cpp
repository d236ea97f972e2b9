// Start-up: the main window with its three dialogs, and the run until the main window closes.
#include "FormsFixture.h"
#include "platform/ExceptionDisplay.h"
#include "ui_COMportDlg.h"

namespace {

using StartupTest = FormsTest;

TEST_F(StartupTest, CreateFormsMakesTheWindowWithItsThreeDialogsAndOnlyTheCreationHandlersRun) {
    // Starting from null pointers, the checks for non-null below can only be met by the
    // CreateForms() call of this test.
    DestroyForms();
    EXPECT_EQ(FmainWin, nullptr);
    EXPECT_EQ(About(), nullptr);
    EXPECT_EQ(ComDlg(), nullptr);
    EXPECT_EQ(LanDlg(), nullptr);

    CreateForms();
    ASSERT_NE(FmainWin, nullptr);
    ASSERT_NE(About(), nullptr);
    ASSERT_NE(ComDlg(), nullptr);
    ASSERT_NE(LanDlg(), nullptr);
    // Nothing is shown by creating; the dialogs are windows of their own, not children.
    EXPECT_FALSE(FmainWin->isVisible());
    // The dialogs are of different classes, and the braced list needs one element type, hence the
    // casts to QWidget*.
    for (QWidget* dialog : {static_cast<QWidget*>(About()), static_cast<QWidget*>(ComDlg()),
                            static_cast<QWidget*>(LanDlg())}) {
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_EQ(dialog->parentWidget(), nullptr);
    }
    // The serial dialog's creation handler has chosen the line defaults.
    EXPECT_EQ(ComDlg()->ui->CBBaudRate->currentText(), "115200");
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(StartupTest, RunProgramShowsTheMainWindowAndEndsWithZeroWhenItCloses) {
    DestroyForms();
    // Noted while the program runs and checked afterwards, because the forms are gone once
    // RunProgram() has returned.
    bool mainShown = false;
    bool dialogsHidden = false;
    // Has to be set up before RunProgram(), which returns only when the main window closes;
    // triggering Exit in here is what ends the run.
    WhileModal([&] {
        mainShown = FmainWin && FmainWin->isVisible();
        dialogsHidden = !About()->isVisible() && !ComDlg()->isVisible() && !LanDlg()->isVisible();
        FmainWin->ui->Exit->trigger();
    });

    // The cast is unchecked: the test program must have created its application object as a
    // platform::Application.
    const int code = RunProgram(*static_cast<platform::Application*>(qApp));

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(mainShown);
    EXPECT_TRUE(dialogsHidden);
    // RunProgram() both creates the forms and takes them down again, so the pointers are null as
    // they were before the call.
    EXPECT_EQ(FmainWin, nullptr);
    EXPECT_EQ(LanDlg(), nullptr);
    EXPECT_TRUE(recorder.boxes.empty());
    CreateForms();  // for TearDown
}

TEST_F(StartupTest, ExitClosesTheMainWindowWithoutAQuestion) {
    // The window is hidden by the time trigger() returns, so the next check needs no wait.
    Main().Exit->trigger();
    EXPECT_FALSE(FmainWin->isVisible());
    EXPECT_TRUE(recorder.boxes.empty());
}

}  // namespace

namespace {

// A missing port is accepted and comes back empty, but "h:" with nothing after the colon is
// refused. Ports run from 1 to 65535, so 0 and 65536 fail. IPv6 addresses, bare or in brackets,
// are refused, as are a second colon, a space and a user part.
TEST(ClockAddressOption, HostWithOrWithoutPort) {
    struct Row {
        const char* text;
        bool valid;
        const char* host;
        const char* port;
    } rows[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", "8080"},
        {"clock.local", true, "clock.local", ""},
        {"127.0.0.5:65535", true, "127.0.0.5", "65535"},
        {":5", false, "", ""},
        {"", false, "", ""},
        {"h:0", false, "", ""},
        {"h:65536", false, "", ""},
        {"h:x", false, "", ""},
        {"h:", false, "", ""},
        {"::1", false, "", ""},
        {"[::1]:80", false, "", ""},
        {"127.0.0.1:80:90", false, "", ""},
        {"clock local:80", false, "", ""},
        {"user@clock:80", false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto address = ParseClockAddress(QString::fromLatin1(row.text));
        // ASSERT rather than EXPECT: on a mismatch the test ends here, before an empty result
        // could be dereferenced.
        ASSERT_EQ(address.has_value(), row.valid);
        // Refused rows stop here, so their empty host and port are placeholders that are not
        // compared.
        if (!address) continue;
        EXPECT_EQ(address->host, row.host);
        EXPECT_EQ(address->port, row.port);
    }
}

}  // namespace
