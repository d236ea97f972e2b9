#include <QSocketNotifier>

#include "platform/Interrupt.h"

namespace platform::interrupt {

struct Watch::Notifier {
    QSocketNotifier notifier{static_cast<qintptr>(WakeFd()), QSocketNotifier::Read};
};

Watch::Watch(std::function<void()> told) : notifier_(std::make_unique<Notifier>()) {
    QObject::connect(&notifier_->notifier, &QSocketNotifier::activated, [told = std::move(told)] {
        Drain();
        told();
    });
}

Watch::~Watch() = default;

}  // namespace platform::interrupt
