// The application's exception display: its text rule, what it shows per kind of error, and the
// two places that catch: around every guarded handler and around the dispatch of every event.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

#include "platform/Cp1251.h"
#include "platform/ExceptionDisplay.h"
#include "protocol/Errors.h"
#include "support/MessageRecorder.h"

namespace {

using testsupport::MessageRecorder;

// Checks how a caught error becomes the text of a message box, and that it stops neither the code
// that emitted a signal nor the event loop. The rows fix the text rule alone; EscapedControls then
// puts thrown values through ShowCurrentException, and the later tests let real Qt signals and
// events do the throwing. There a MessageRecorder collects the boxes for comparison.
struct TextRow {
    const char* name;
    const char* message;  // UTF-8
    const char* shown;
};

void PrintTo(const TextRow& row, std::ostream* os) {
    *os << row.name;
}

class ExceptionDisplayTextTest : public testing::TestWithParam<TextRow> {};

TEST_P(ExceptionDisplayTextTest, AppendsAFullStopAfterACharacterAboveIt) {
    EXPECT_EQ(platform::ExceptionDisplayText(QString::fromUtf8(GetParam().message)),
              QString::fromUtf8(GetParam().shown));
}

// The last character is compared with '.' (0x2E): '-' (0x2D), '!' and a blank lie below it and
// leave the text alone, while '/' (0x2F), digits and letters lie above it and get the stop. A
// final '.' is not above itself, so it is not doubled.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExceptionDisplayTextTest,
    testing::Values(TextRow{"Letter", "abc", "abc."}, TextRow{"FullStop", "a.", "a."},
                    TextRow{"Empty", "", ""},
                    TextRow{"Sentence", "Division by zero", "Division by zero."},
                    TextRow{"Exclamation", "Пароль успешно изменён!", "Пароль успешно изменён!"},
                    TextRow{"HyphenJustBelow", "a-", "a-"}, TextRow{"SlashJustAbove", "a/", "a/."},
                    TextRow{"Digit", "port 80", "port 80."},
                    TextRow{"TrailingBlank", "abc ", "abc "},
                    TextRow{"CyrillicLetter", "Нет ответа", "Нет ответа."},
                    TextRow{"Quote", "'12a' is not a valid integer value",
                            "'12a' is not a valid integer value."}),
    [](const auto& info) { return info.param.name; });

// Throws what make() gives and shows it as the handler of an event would.
template <class Make>
QStringList EscapedControls(Make make) {
    MessageRecorder boxes;
    try {
        make();
    } catch (...) {
        // Has to run inside the catch block, because the exception is current only there.
        platform::ShowCurrentException();
    }
    EXPECT_TRUE(boxes.Messages().isEmpty());
    return boxes.Errors();
}

TEST(ShowCurrentExceptionTest, ShowsEachKindOfErrorWithItsMessage) {
    EXPECT_EQ(EscapedControls([] { throw ntp::ConversionError("12a"); }),
              QStringList{"'12a' is not a valid integer value."});
    // The refused text is single-byte, as the field gave it.
    EXPECT_EQ(EscapedControls([] { throw ntp::ConversionError(platform::ToCp1251("абв")); }),
              QStringList{"'абв' is not a valid integer value."});
    EXPECT_EQ(EscapedControls([] { throw ntp::ConversionError(""); }),
              QStringList{"'' is not a valid integer value."});
    EXPECT_EQ(EscapedControls([] { throw std::runtime_error("Host Lookup Canceled"); }),
              QStringList{"Host Lookup Canceled."});
    // This message is UTF-8, unlike the Cp1251 text inside a ConversionError, so the display
    // cannot decode both the same way.
    EXPECT_EQ(EscapedControls([] { throw ntp::FrameError("кадр слишком длинный"); }),
              QStringList{"кадр слишком длинный."});
    // A thrown value without a message still gives one box with empty text; an empty list would
    // mean nothing was shown.
    EXPECT_EQ(EscapedControls([] { throw 42; }), QStringList{""});
}

TEST(ConnectGuardedTest, AFailingChangeHandlerIsCaughtInsideSetText) {
    MessageRecorder boxes;
    QLineEdit edit;
    QStringList seen;
    platform::ConnectGuarded(&edit, &QLineEdit::textChanged, &edit, [&](const QString& text) {
        seen << text;
        throw ntp::ConversionError(platform::ToCp1251(text));
    });
    bool after = false;
    edit.setText("12a");
    // Reached only if the exception was stopped before it could unwind through setText.
    after = true;
    EXPECT_TRUE(after);
    EXPECT_EQ(edit.text(), "12a");
    EXPECT_EQ(seen, QStringList{"12a"});
    EXPECT_EQ(boxes.Errors(), QStringList{"'12a' is not a valid integer value."});
    // The connection stays: the next change runs the handler again.
    edit.setText("x");
    EXPECT_EQ(boxes.Errors().size(), 2);
}

TEST(ConnectGuardedTest, AHandlerMayTakeFewerArgumentsThanTheSignal) {
    MessageRecorder boxes;
    QPushButton button;
    int clicks = 0;
    platform::ConnectGuarded(&button, &QPushButton::clicked, &button, [&] { ++clicks; });
    // The connection must keep one instance of this lambda: n reaches 2 only if its value survives
    // from the first click to the second.
    platform::ConnectGuarded(&button, &QPushButton::clicked, &button, [n = 0]() mutable {
        if (++n == 2) throw std::runtime_error("second click");
    });
    button.click();
    button.click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(boxes.Errors(), QStringList{"second click."});
}

// Each call reserves an unused number, so the two types cannot collide.
const QEvent::Type kFailingEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kCountedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class FailingReceiver : public QObject {
  public:
    int counted = 0;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == kFailingEvent) throw std::runtime_error("event handler failed");
        if (e->type() == kCountedEvent) {
            ++counted;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(ApplicationNotifyTest, AnErrorFromAnEventHandlerIsShownAndTheLoopGoesOn) {
    MessageRecorder boxes;
    FailingReceiver receiver;
    QEvent sent(kFailingEvent);
    // The handler threw before it could return a result, so the dispatch reports false.
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &sent));
    EXPECT_EQ(boxes.Errors(), QStringList{"event handler failed."});

    // Posted: the failing event is dispatched by the loop, which then delivers the next one.
    QCoreApplication::postEvent(&receiver, new QEvent(kFailingEvent));
    // The queue takes ownership of posted events, hence new, whereas the sent one lives on the
    // stack. Equal priorities keep their order, so counted reaches 1 only after the failing event
    // was dispatched.
    QCoreApplication::postEvent(&receiver, new QEvent(kCountedEvent));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return receiver.counted == 1; }));
    EXPECT_EQ(boxes.Errors().size(), 2);
}

}  // namespace
