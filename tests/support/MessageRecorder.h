#pragma once
// Stands in for the message boxes in tests: records every box in order, answers input boxes from
// a script, and can run the event loop for a while inside each box, as a real modal box would.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "platform/Messages.h"

namespace testsupport {

class MessageRecorder final : public platform::MessageService {
  public:
    enum class Kind { Message, Error, Input };
    struct Box {
        Kind kind;
        QString text;  // message text; for an input box, its caption
    };

    MessageRecorder() { platform::SetMessages(this); }
    ~MessageRecorder() override { platform::SetMessages(nullptr); }

    void ShowMessage(const QString& text) override { Open({Kind::Message, text}); }
    void ShowError(const QString& text) override { Open({Kind::Error, text}); }
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        lastPrompt = prompt;
        lastInputValue = value;
        Open({Kind::Input, caption});
        if (inputAnswers.empty()) return false;
        const std::optional<QString> answer = inputAnswers.front();
        inputAnswers.pop_front();
        if (!answer) return false;  // Cancel
        value = *answer;
        return true;
    }

    // Texts of all boxes of one kind, in order.
    QStringList Texts(Kind kind) const {
        QStringList out;
        for (const Box& b : boxes) {
            if (b.kind == kind) out << b.text;
        }
        return out;
    }
    QStringList Messages() const { return Texts(Kind::Message); }
    QStringList Errors() const { return Texts(Kind::Error); }
    void Clear() { boxes.clear(); }

    std::deque<Box> boxes;
    // Milliseconds of event loop run inside each box (0: the box closes at once).
    int modalMs = 0;
    // Called while a box is "open", after its event loop ran.
    std::function<void(const Box&)> onBox;
    // Answers for input boxes in order: a text for OK, nullopt for Cancel. None left: Cancel.
    std::deque<std::optional<QString>> inputAnswers;
    QString lastPrompt;
    QString lastInputValue;

  private:
    void Open(const Box& box) {
        boxes.push_back(box);
        if (modalMs > 0) {
            QDeadlineTimer deadline(modalMs);
            while (!deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        if (onBox) onBox(box);
    }
};

// Runs the event loop until pred() holds or timeoutMs pass; returns pred().
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 3000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return pred();
}

// Runs the event loop for ms milliseconds.
inline void RunEventLoop(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace testsupport
