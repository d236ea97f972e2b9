#pragma once
// The application's exception display. An error that escapes an event handler is caught around
// the dispatch of that event and shown in an error box; the handler's remaining steps are
// skipped and the event loop goes on. Every connected handler runs through Guarded(), so a change
// handler that fails inside a setText() is caught there and the code that set the text goes on.

#include <QApplication>
#include <QString>
#include <cstddef>
#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/Guarded.h"

namespace platform {

// The text the display shows: the message, with a full stop appended when its last character
// sorts after '.'; an empty message stays empty.
QString ExceptionDisplayText(const QString& message);

// Shows the error in flight (call from a catch block) in the exception display.
void ShowCurrentException();

namespace detail {

template <class Handler, class Args, std::size_t... I>
constexpr bool InvocableWithLeading(std::index_sequence<I...>) {
    return std::is_invocable_v<Handler&, std::tuple_element_t<I, Args>...>;
}

// Calls the handler with the first N arguments, N the largest count it takes, as a slot that
// takes fewer arguments than its signal is called.
template <std::size_t N, class Handler, class Args>
void CallWithLeading(Handler& handler, Args& args) {
    if constexpr (InvocableWithLeading<Handler, Args>(std::make_index_sequence<N>{})) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            handler(std::get<I>(args)...);
        }
        (std::make_index_sequence<N>{});
    } else if constexpr (N > 0) {
        CallWithLeading<N - 1>(handler, args);
    } else {
        static_assert(N > 0 && sizeof(Handler) == 0, "the handler fits no leading arguments");
    }
}

}  // namespace detail

// Connects a signal to a handler that runs guarded. Like a slot, the handler may take fewer
// arguments than the signal has (a click handler without the checked flag).
template <class Sender, class Signal, class Handler>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, QObject* context,
                                       Handler handler) {
    return QObject::connect(sender, signal, context, [handler](auto&&... args) mutable {
        Guarded([&] {
            auto all = std::forward_as_tuple(args...);
            detail::CallWithLeading<sizeof...(args)>(handler, all);
        });
    });
}

// The application object: catches what escapes the dispatch of any event, and makes the exception
// display the place where guarded handlers report their errors.
class Application : public QApplication {
  public:
    Application(int& argc, char** argv);
    ~Application() override;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
