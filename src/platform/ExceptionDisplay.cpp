/*
 * Turns the error in flight into text and shows it through the current MessageService. Errors
 * arrive by two routes: notify() catches what escapes an event's dispatch, and guarded handlers
 * reach ShowCurrentException() through the reporter installed while an Application exists.
 */
#include "platform/ExceptionDisplay.h"

#include "platform/Cp1251.h"
#include "platform/Messages.h"
#include "protocol/Errors.h"

namespace platform {

QString ExceptionDisplayText(const QString& message) {
    // "Port 80" gets a stop, while "Done!" stays as it is because '!' sorts before '.'.
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

void ShowCurrentException() {
    QString message;
    try {
        throw;
    } catch (const ntp::ConversionError& e) {
        // Caught ahead of its base std::exception because what() would embed Windows-1251 bytes,
        // which fromUtf8() cannot decode.
        message = QStringLiteral("'%1' is not a valid integer value").arg(FromCp1251(e.Text()));
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        // Any other thrown object is shown with an empty message.
    }
    Messages().ShowError(ExceptionDisplayText(message));
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    SetExceptionReporter(&ShowCurrentException);
}

Application::~Application() {
    SetExceptionReporter(nullptr);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

}  // namespace platform
