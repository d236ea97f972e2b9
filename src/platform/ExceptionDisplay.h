#pragma once
// The application's exception display. An error that escapes an event handler is caught around
// the dispatch of that event and shown in an error box; the handler's remaining steps are
// skipped and the event loop goes on. Every connected handler runs through Guarded(), so a change
// handler that fails inside a setText() is caught there and the code that set the text goes on.

#include <QApplication>
#include <QString>
#include <exception>
#include <utility>

namespace platform {

// The text the display shows: the message, with a full stop appended when its last character
// sorts after '.'; an empty message stays empty.
QString ExceptionDisplayText(const QString& message);

// Shows the error in flight (call from a catch block) in the exception display.
void ShowCurrentException();

template <class F>
void Guarded(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (...) {
        ShowCurrentException();
    }
}

// Connects a signal to a handler that runs guarded.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, QObject* context,
                                       Handler handler) {
    return QObject::connect(sender, signal, context, [handler](auto&&... args) {
        Guarded([&] { handler(std::forward<decltype(args)>(args)...); });
    });
}

// The application object: catches what escapes the dispatch of any event.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
