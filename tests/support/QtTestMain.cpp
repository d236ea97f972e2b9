// Main of the tests that need Qt: the offscreen platform unless another is asked for, and the
// program's own application object, so that errors escaping an event are caught as in the program.
#include <gtest/gtest.h>

#include "platform/ExceptionDisplay.h"

int main(int argc, char** argv) {
    // Offscreen on a 1920 x 1080 screen, on which the main window fits, unless a platform or a
    // screen of its own is asked for (Qt's offscreen screen is 800 x 600 otherwise).
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NTPCLOCK_TEST_SCREEN);
    }
    ::testing::InitGoogleTest(&argc, argv);
    platform::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
