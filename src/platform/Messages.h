#pragma once
// Modal message boxes and the input box. Every box of the program goes through the current
// MessageService, so that tests can install a recorder and nothing blocks. The real boxes run a
// nested event loop: timers and socket notifications are handled while one is open.

#include <QString>

namespace platform {

class MessageService {
  public:
    virtual ~MessageService() = default;
    // A message with one text and an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // The application's exception display: stop icon, application title, OK.
    virtual void ShowError(const QString& text) = 0;
    // An input box with OK and Cancel; true and the edited value on OK.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
};

// The boxes the program shows; tests replace them. nullptr restores the real boxes.
MessageService& Messages();
void SetMessages(MessageService* service);

inline void ShowMessage(const QString& text) {
    Messages().ShowMessage(text);
}

// The application title shown in the title bar of message boxes.
QString ApplicationTitle();

}  // namespace platform
