#include "platform/ExceptionDisplay.h"
#include "ui/Startup.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    return RunProgram(app);
}
