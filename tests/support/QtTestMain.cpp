// Main of the tests that need Qt: the offscreen platform unless another is asked for, and the
// program's own application object, so that errors escaping an event are caught as in the program.
#include <gtest/gtest.h>

#include "platform/ExceptionDisplay.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    platform::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
