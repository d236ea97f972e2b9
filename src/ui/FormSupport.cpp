/*
 * Helpers that bring Qt widgets and dialogs to a common look and behaviour: font, size and place
 * on the screen, Enter on buttons, input limits, list fields and scrolling. They are free
 * functions without shared state, backed by small event filters and an item delegate. Each object
 * made here gets a Qt parent among the widgets it serves, so callers delete nothing. The helpers
 * act on a form as it stands at the call, so its size and children must be in place first.
 */
#include "ui/FormSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QWidget>

namespace forms {

namespace {

class ItemHeightDelegate : public QStyledItemDelegate {
  public:
    ItemHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

  private:
    int height_;
};

// Takes the key before the button sees it. Returning true consumes it, so it does not travel on to
// the parent widgets.
class EnterPresses : public QObject {
  public:
    explicit EnterPresses(QObject* parent) : QObject(parent) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Enter on the numeric keypad carries KeypadModifier, so that one is masked out;
        // Ctrl+Enter and the like pass through.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        // An autoDefault button already clicks itself on Enter.
        if (!button || button->autoDefault() || !button->isEnabled()) return false;
        button->click();
        return true;
    }
};

}  // namespace

QFont FormFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(kFormFontPixels);
    return font;
}

void ApplyFormFont(QWidget* form) {
    form->setFont(FormFont());
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    QRect frame(QPoint(0, 0), window->size());
    // The available area leaves out task bars: in one of 1920 x 1040 at the origin, an 800 x 600
    // window goes to (560, 220).
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void SizeBelowMenuBar(QMainWindow* window, int belowMenu) {
    // The layout places the menu bar once activated, also while the window is hidden.
    window->layout()->invalidate();
    // Without the invalidation a layout that counts as up to date would skip this call, and the
    // menu height read next could be stale.
    window->layout()->activate();
    const QWidget* menu = window->menuWidget();
    window->resize(window->width(), (menu ? menu->height() : 0) + belowMenu);
}

void MakeFixedDialog(QDialog* dialog) {
    dialog->setFixedSize(dialog->size());
    CentreOnScreen(dialog);
}

EventNotifier::EventNotifier(QObject* watched, QEvent::Type type) : QObject(watched), type_(type) {
    watched->installEventFilter(this);
}

// Returns false on every path, so the watched object still handles the event, after the slots of
// Occurred have run.
bool EventNotifier::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != type_) return false;
    if (type_ == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* widget = qobject_cast<QWidget*>(watched);
        // The widget pressed receives the release even when the pointer has left it; dragging off
        // therefore cancels the click.
        if (mouse->button() != Qt::LeftButton || !widget ||
            !widget->rect().contains(mouse->position().toPoint())) {
            return false;
        }
    }
    emit Occurred();
    return false;
}

EventNotifier* NotifyOnClick(QWidget* widget) {
    return new EventNotifier(widget, QEvent::MouseButtonRelease);
}

// One filter serves all buttons, nested ones included; a button added later is not covered.
void PressButtonsOnEnter(QWidget* form) {
    auto* filter = new EnterPresses(form);
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        button->installEventFilter(filter);
    }
}

void AllowOnly(QLineEdit* edit, const QString& pattern) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
}

void SetupPlainListField(QComboBox* combo, int itemHeight) {
    // Must come first: only an editable combo box has the line edit and accepts the completer
    // setting below.
    combo->setEditable(true);
    // Its text field is named as the list is, for a screen reader inside it.
    combo->lineEdit()->setAccessibleName(combo->accessibleName());
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    if (itemHeight > 0) combo->setItemDelegate(new ItemHeightDelegate(itemHeight, combo));
}

void SetupListField(QComboBox* combo, const QStringList& items, const QString& text, int maxLength,
                    const QString& pattern) {
    SetupPlainListField(combo, 0);
    combo->clear();
    combo->addItems(items);
    // Adding items to an empty list selects the first one. Deselecting also clears the text, so
    // the wanted text is set afterwards.
    combo->setCurrentIndex(-1);
    combo->lineEdit()->setMaxLength(maxLength);
    AllowOnly(combo->lineEdit(), pattern);
    combo->setEditText(text);
    // With no item selected the list would open at its top ("-99"): highlight the item that
    // reads as the text instead, as the operator expects; picking it is still the operator's.
    QAbstractItemView* view = combo->view();
    QObject::connect(new EventNotifier(view->window(), QEvent::Show), &EventNotifier::Occurred,
                     combo, [combo, view] {
                         const int row = combo->findText(combo->currentText());
                         // The match is exact: a typed "5" does not find an item "+5", and the
                         // list then opens as usual.
                         if (row < 0) return;
                         const QModelIndex index = combo->model()->index(row, 0);
                         view->setCurrentIndex(index);
                         view->scrollTo(index, QAbstractItemView::PositionAtCenter);
                     });
}

// Zero stays unsigned: -1 to 2 gives "-1", "0", "+1", "+2". A first above last gives an empty
// list.
QStringList SignedItems(int first, int last) {
    QStringList items;
    for (int i = first; i <= last; ++i) {
        items << (i > 0 ? QStringLiteral("+%1").arg(i) : QString::number(i));
    }
    return items;
}

QStringList DecimalItems(int first, int last) {
    QStringList items;
    for (int i = first; i <= last; ++i) items << QString::number(i);
    return items;
}

QScrollArea* MoveIntoScrollArea(QWidget* form, const QString& contentName,
                                const QString& scrollName) {
    auto* content = new QWidget;
    content->setObjectName(contentName);
    for (QWidget* child : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Changing the parent hides a widget, so its own hidden state is read before and only the
        // others are shown again.
        const bool hidden = child->isHidden();
        child->setParent(content);
        if (!hidden) child->show();
    }
    // Created after the loop, or it would be among the children moved into its own content.
    auto* scroll = new QScrollArea(form);
    scroll->setObjectName(scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The scroll area takes ownership of the content here.
    scroll->setWidget(content);
    return scroll;
}

}  // namespace forms
