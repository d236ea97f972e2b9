#include <QMainWindow>

#include "platform/ExceptionDisplay.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    QMainWindow w;
    w.show();
    return app.exec();
}
