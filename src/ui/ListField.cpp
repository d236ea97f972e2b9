/*
 * Supplies screen readers with an interface for the two editable list classes. Once the factory is
 * installed, Qt calls it with a class name and object; it answers for those two classes and
 * declines the rest. The interface reads the combo box at each query and keeps no copy of its
 * text.
 */
#include "ui/ListField.h"

#include <QAccessibleWidget>
#include <QLineEdit>

#include "ui/PortComboBox.h"

namespace {

class AccessibleListField : public QAccessibleWidget {
  public:
    explicit AccessibleListField(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {
        // Names the text-change signal as one that controls this widget's accessible state.
        addControllingSignal(QStringLiteral("currentTextChanged(QString)"));
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = widget()->accessibleName();
                // A list without an accessible name of its own falls back to Qt's answer.
                return name.isEmpty() ? QAccessibleWidget::text(t) : name;
            }
            case QAccessible::Value:
                return Combo()->currentText();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.editable = Combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        // Opening the list is put before the inherited actions; doAction handles that one and
        // passes the others on.
        return QStringList{showMenuAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction()) {
            Combo()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

  private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* ListFieldFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(TListField::staticMetaObject.className()) &&
        className != QLatin1String(TPortComboBox::staticMetaObject.className())) {
        // Null tells Qt that this factory does not serve the class, so it goes on looking
        // elsewhere.
        return nullptr;
    }
    auto* combo = qobject_cast<QComboBox*>(object);
    return combo ? new AccessibleListField(combo) : nullptr;
}

}  // namespace

namespace forms {

void InstallListFieldAccessibility() {
    // The static's initialiser runs on the first call only, so repeated calls do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&ListFieldFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace forms
