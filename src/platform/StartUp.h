#pragma once
// What a window program does before its window: Qt's own options accepted on its command line,
// and the application object made without a display said in one line (exit status 2) instead of
// Qt's lines and abort.

#include <QCommandLineParser>
#include <memory>

#include "platform/ExceptionDisplay.h"

namespace platform {

// Qt's own options, which the application object takes (-platform offscreen, -style fusion ...):
// accepted, so that they are not refused as unknown, and left out of the help.
void AddQtOptions(QCommandLineParser& parser);

// The application object. Without a display (or with one that cannot be reached) it writes
// "program: no display ..." on standard error and exits with status 2; what Qt reported while
// reaching the window system is passed on once the object stands.
std::unique_ptr<Application> StartApplication(int& argc, char** argv, const char* program);

}  // namespace platform
