// What a screen reader is told: every control that takes the keyboard focus has a name of its
// own in its form, not its current value; the labels beside the fields are their buddies.
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

#include "FormsFixture.h"
#include "ui_COMportDlg.h"
#include "ui_LANportDlg.h"

namespace {

void Walk(QAccessibleInterface* node, QList<QAccessibleInterface*>& out) {
    out << node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i)) Walk(child, out);
    }
}

// The value a control shows: its text, the current text of a list field, a spin field's number.
QString ShownValue(QObject* object, QAccessibleInterface* node) {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(object)) return combo->currentText();
    return node->text(QAccessible::Value);
}

class AccessibilityTest : public FormsTest {
  protected:
    // The focusable controls of a shown form, as the accessibility tree gives them.
    static QList<QAccessibleInterface*> FocusableControls(QWidget* form) {
        QList<QAccessibleInterface*> all;
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(form);
        EXPECT_NE(root, nullptr);
        if (!root) return {};
        Walk(root, all);
        QList<QAccessibleInterface*> focusable;
        for (QAccessibleInterface* node : all) {
            auto* widget = qobject_cast<QWidget*>(node->object());
            // A field inside a list field or a spin field hands its focus to it.
            if (node == root || !widget || widget->focusProxy()) continue;
            if (node->state().focusable) focusable << node;
        }
        return focusable;
    }

    static void CheckForm(QWidget* form, int expectedControls) {
        SCOPED_TRACE(form->objectName().toStdString());
        form->show();
        ASSERT_TRUE(testsupport::WaitUntil([form] { return form->isVisible(); }));
        const QList<QAccessibleInterface*> controls = FocusableControls(form);
        QStringList seen;
        for (QAccessibleInterface* node : controls) {
            seen << node->object()->objectName() + "=" + node->text(QAccessible::Name);
        }
        EXPECT_EQ(controls.size(), expectedControls) << seen.join(", ").toStdString();
        QSet<QString> names;
        for (QAccessibleInterface* node : controls) {
            const QString name = node->text(QAccessible::Name);
            SCOPED_TRACE(node->object()->objectName().toStdString() + ": " + name.toStdString());
            EXPECT_FALSE(name.trimmed().isEmpty());
            EXPECT_FALSE(names.contains(name)) << "name given twice in the form";
            names.insert(name);
            const QString value = ShownValue(node->object(), node);
            if (!value.isEmpty()) {
                EXPECT_NE(name, value);
            }
        }
        if (form != FmainWin) form->hide();
    }
};

TEST_F(AccessibilityTest, EveryFocusableControlHasANameOfItsOwnInItsForm) {
    // The main window: 2 speed buttons, the check box, 16 octets, 12 Save buttons, 6 other
    // parameter fields, 6 time fields, the password box, its 2 fields and its button, 3 bulk
    // buttons.
    CheckForm(FmainWin, 2 + 1 + 16 + 12 + 6 + 6 + 1 + 3 + 3);
    CheckForm(About(), 1);
    CheckForm(ComDlg(), 5 + 2);
    CheckForm(LanDlg(), 3 + 2);
}

TEST_F(AccessibilityTest, NamesSayTheParameterAndThePlace) {
    struct Row {
        QWidget* control;
        const char* name;
    };
    Ui::TFmainWin& m = Main();
    const Row rows[] = {
        {m.Egate1, "IP-адрес шлюза, октет 1"},
        {m.Esvr4, "IP-адрес NTP-сервера, октет 4"},
        {m.BMemoGate, "Сохранить: IP-адрес шлюза"},
        {m.BMemoTnight, "Сохранить: Ночное время"},
        {m.CBTzone, "Часовой пояс, ч"},
        {m.CSpinEMNT, "Ночное время, минуты"},
        {m.SBOpenPort, "Открыть COM-порт"},
        {m.SBClosePort, "Закрыть COM-порт"},
        {ComDlg()->ui->CBBaudRate, "Скорость, бит/с"},
        {LanDlg()->ui->Eport, "Порт часов"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row.control);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(row.name));
    }
    // Each Save button says what it writes.
    for (QPushButton* save : FmainWin->findChildren<QPushButton*>()) {
        if (!save->objectName().startsWith("BMemo")) continue;
        SCOPED_TRACE(save->objectName().toStdString());
        EXPECT_EQ(save->text(), "Сохранить");
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(save)
                        ->text(QAccessible::Description)
                        .startsWith("Записать в часы"));
    }
}

// A label that names a field is that field's buddy, so that a screen reader ties them together.
TEST_F(AccessibilityTest, FieldLabelsAreBuddiesOfTheirFields) {
    for (QWidget* form : {static_cast<QWidget*>(FmainWin), static_cast<QWidget*>(ComDlg()),
                          static_cast<QWidget*>(LanDlg())}) {
        for (QLabel* label : form->findChildren<QLabel*>()) {
            const QString name = label->objectName();
            if (name == "PformName" || name.startsWith("StatusPanel")) continue;
            SCOPED_TRACE(name.toStdString());
            ASSERT_NE(label->buddy(), nullptr);
            QWidget* field = label->buddy();
            EXPECT_EQ(field->parentWidget(), label->parentWidget());
            // Below its label at its left edge, or beside it on its right.
            const bool below = field->x() == label->x() && field->y() > label->y();
            const bool beside =
                field->x() > label->geometry().right() &&
                std::abs(field->geometry().center().y() - label->geometry().center().y()) <= 4;
            EXPECT_TRUE(below || beside) << field->objectName().toStdString();
        }
    }
}

}  // namespace
