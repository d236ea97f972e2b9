#include "ui/PortComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

TPortComboBox::TPortComboBox(QWidget* parent) : QComboBox(parent) {
    // The list lies in a popup frame of its own, hidden whenever the list closes.
    view()->window()->installEventFilter(this);
}

// With no items the list is not shown at all; it counts as opened and closed empty.
void TPortComboBox::showPopup() {
    if (count() == 0) {
        ListHidden();
        return;
    }
    QComboBox::showPopup();
}

// The list hides before the combo box takes the picked item: ListClosed follows queued, after the
// pick, so that it reports the item that was picked.
void TPortComboBox::ListHidden() {
    QMetaObject::invokeMethod(this, &TPortComboBox::ListClosed, Qt::QueuedConnection);
}

bool TPortComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == view()->window()) ListHidden();
    return QComboBox::eventFilter(watched, event);
}

// The window system delivers keys to the combo box, which hands them to its line edit itself.
void TPortComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit EnterPressed();
        return;
    }
    QComboBox::keyPressEvent(event);
}
