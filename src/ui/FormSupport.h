#pragma once
// What the forms share: the font their pixel layouts are drawn for, fixed centred dialog frames,
// mouse clicks and other events as signals, and the input rules of the fields.

#include <QEvent>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/ExceptionDisplay.h"

class QComboBox;
class QDialog;
class QLineEdit;
class QMainWindow;
class QScrollArea;
class QWidget;

namespace forms {

// A form built when it is first used (shown, asked for a value), not with its owner: start-up
// builds only what it shows. Once built, the set-up runs (connecting its signals) and the form
// lives as long as its owner.
template <class Form>
class Deferred {
  public:
    void SetUp(std::function<void(Form&)> setUp) { setUp_ = std::move(setUp); }
    Form* get() const {
        if (!form_) {
            form_ = std::make_unique<Form>();
            if (setUp_) setUp_(*form_);
        }
        return form_.get();
    }
    Form* operator->() const { return get(); }
    Form& operator*() const { return *get(); }

  private:
    std::function<void(Form&)> setUp_;
    mutable std::unique_ptr<Form> form_;
};

// Connects a signal, whatever it carries, to a handler of the form, run guarded.
template <class Form, class Sender, class Signal>
void Bind(Form* form, Sender* sender, Signal signal, void (Form::*handler)()) {
    platform::ConnectGuarded(sender, signal, form,
                             [form, handler](auto&&...) { (form->*handler)(); });
}

// The layouts are drawn for an 11-pixel sans font of 96 dpi; the system sans font (DejaVu Sans
// here) is wider, and 10 pixels of it take the room the captions were given.
inline constexpr int kFormFontPixels = 10;
QFont FormFont();
void ApplyFormFont(QWidget* form);

void CentreOnScreen(QWidget* window);
// Makes a main window as high as its menu bar and the given height of the form below it, at the
// window's width. The menu bar's height is the one the window's layout gives it under the current
// style: the bar's size hint can be a pixel short of that (the Windows styles), which would leave
// the form a pixel short and the window scrolling.
void SizeBelowMenuBar(QMainWindow* window, int belowMenu);
// A fixed dialog frame of the dialog's current size, centred on the screen.
void MakeFixedDialog(QDialog* dialog);

// The form's direct children moved, as they are laid out and shown, onto a content widget (named
// contentName) inside a new frameless scroll area on the form (named scrollName), for a form
// larger than its screen. The caller sizes both.
QScrollArea* MoveIntoScrollArea(QWidget* form, const QString& contentName,
                                const QString& scrollName);

// Emits Occurred() for each event of one type that reaches the watched object; for a mouse
// click, each release of the left button inside the watched widget.
class EventNotifier : public QObject {
    Q_OBJECT
  public:
    EventNotifier(QObject* watched, QEvent::Type type);

  signals:
    void Occurred();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QEvent::Type type_;
};

// A left click into the widget.
EventNotifier* NotifyOnClick(QWidget* widget);

// Enter (or Return) on a focused push button of the form presses it, as Space does. In a dialog
// Qt does so already; in the main window its push buttons would ignore the key.
void PressButtonsOnEnter(QWidget* form);

// Typing and pasting are refused where the text would no longer match pattern.
void AllowOnly(QLineEdit* edit, const QString& pattern);

// An editable list field: items in order, no item selected, text shown, at most maxLength
// characters typed, no inserting and no completion. Its drop-down list opens at the item that
// reads as the field's text.
void SetupListField(QComboBox* combo, const QStringList& items, const QString& text, int maxLength,
                    const QString& pattern);
// Editable, no inserting, no completion, items of the given height in the drop-down list.
void SetupPlainListField(QComboBox* combo, int itemHeight);

// "-99" .. "-1", "0", "+1" .. "+99" for (-99, 99).
QStringList SignedItems(int first, int last);
// "0" .. "99" for (0, 99).
QStringList DecimalItems(int first, int last);

}  // namespace forms
