/*
 * Builds the small modal dialogs and returns what the operator entered as plain values. Confirm,
 * AskTarget and AskScan each put their controls into a FormDialog on the stack and pass Run a
 * check that reads them. While the check returns a message the dialog stays open and shows it; an
 * empty message closes it as accepted. The checks of the two asking functions also store the
 * parsed values in locals, which are returned only when Run gives true.
 */
#include "building/Dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace building {

namespace {

// A dialog with a form, a line for what was wrong, and OK and Cancel. accept: checks the fields
// and says what is wrong (empty: all well, the dialog closes).
struct FormDialog {
    QDialog dialog;
    QFormLayout* form = nullptr;
    QLabel* problem = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QWidget* first = nullptr;  // the control that has the focus as the dialog opens

    FormDialog(QWidget* parent, const QString& title) : dialog(parent) {
        dialog.setWindowTitle(title);
        dialog.setAccessibleName(title);
        auto* layout = new QVBoxLayout(&dialog);
        // Made without a parent, since addLayout hands it to the outer layout; the dialog owns the
        // widgets, so nothing here is deleted by hand.
        form = new QFormLayout;
        layout->addLayout(form);
        problem = new QLabel(&dialog);
        problem->setAccessibleName(QStringLiteral("Ошибка"));
        problem->setWordWrap(true);
        problem->hide();
        layout->addWidget(problem);
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Отмена"));
        layout->addWidget(buttons);
        // Only Cancel is wired here. OK has no effect until Run connects it, so that it cannot
        // close the dialog past the check.
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    }

    // A line of text under its label; the first one takes the focus as the dialog opens.
    QLineEdit* Field(const QString& label, const QString& name, const QString& example) {
        auto* field = new QLineEdit(&dialog);
        field->setAccessibleName(name);
        field->setPlaceholderText(example);
        form->addRow(label, field);
        if (!first) first = field;
        return field;
    }

    // Shows the dialog and blocks until it is closed; true only when the check passed. Call it
    // once for each FormDialog, because each call adds another connection to OK. The controls can
    // still be read afterwards, as they live as long as the FormDialog.
    bool Run(const std::function<QString()>& check) {
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [this, check] {
            const QString why = check();
            if (why.isEmpty()) return dialog.accept();
            problem->setText(why);
            problem->show();
        });
        if (first) first->setFocus();
        return dialog.exec() == QDialog::Accepted;
    }
};

QSpinBox* Spin(QWidget* parent, int low, int high, int value, const QString& name) {
    auto* spin = new QSpinBox(parent);
    // The range goes first because setValue clamps to the range in force: a new QSpinBox has 0 to
    // 99, so a port of 8080 set before it would become 99.
    spin->setRange(low, high);
    spin->setValue(value);
    spin->setAccessibleName(name);
    return spin;
}

}  // namespace

Confirmed Confirm(QWidget* parent, const Confirmation& c) {
    FormDialog d(parent, c.title);
    auto* text = new QLabel(c.text, &d.dialog);
    text->setWordWrap(true);
    d.form->addRow(text);
    QCheckBox* required = nullptr;
    QCheckBox* option = nullptr;
    QPushButton* ok = d.buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("Да"));
    if (!c.required.isEmpty()) {
        required = new QCheckBox(c.required, &d.dialog);
        required->setAccessibleName(c.required);
        d.form->addRow(required);
        // OK follows the box from here on: ticking enables it, and clearing the tick disables it
        // again.
        ok->setEnabled(false);
        QObject::connect(required, &QCheckBox::toggled, ok, &QPushButton::setEnabled);
    }
    if (!c.option.isEmpty()) {
        option = new QCheckBox(c.option, &d.dialog);
        option->setAccessibleName(c.option);
        d.form->addRow(option);
    }
    // A disabled button cannot take the focus, so it goes to the box that must be ticked. The cast
    // gives both branches one pointer type.
    d.first = ok->isEnabled() ? static_cast<QWidget*>(ok) : required;
    Confirmed out;
    out.ok = d.Run([&] {
        return required && !required->isChecked() ? QStringLiteral("Отметьте: ") + c.required
                                                  : QString();
    });
    // A box ticked before Cancel does not count: option is true only together with ok.
    out.option = out.ok && option && option->isChecked();
    return out;
}

std::optional<fleet::Target> AskTarget(QWidget* parent, std::uint16_t defaultPort) {
    FormDialog d(parent, QStringLiteral("Добавить часы"));
    QLineEdit* host = d.Field(QStringLiteral("&Адрес[:порт]:"), QStringLiteral("Адрес часов"),
                              QStringLiteral("192.168.0.60:80"));
    // Filled by the check once the text parses. A TargetError becomes the message in the dialog,
    // so the operator can correct the text without typing it anew.
    std::optional<fleet::Target> target;
    const bool ok = d.Run([&]() -> QString {
        try {
            target = fleet::ParseTarget(host->text().trimmed().toStdString(), defaultPort);
            return {};
        } catch (const fleet::TargetError& e) {
            return QStringLiteral("Не адрес часов: ") + QString::fromUtf8(e.what());
        }
    });
    if (!ok) return std::nullopt;
    return target;
}

std::optional<ScanAsked> AskScan(QWidget* parent, std::uint16_t defaultPort) {
    FormDialog d(parent, QStringLiteral("Найти часы"));
    QLineEdit* range = d.Field(QStringLiteral("&Диапазон:"), QStringLiteral("Диапазон адресов"),
                               QStringLiteral("192.168.0.0/24 или 192.168.0.1-192.168.0.254"));
    QSpinBox* port = Spin(&d.dialog, 1, 65535, defaultPort, QStringLiteral("Порт"));
    d.form->addRow(QStringLiteral("&Порт:"), port);
    QSpinBox* rate = Spin(&d.dialog, 0, 100000, 0, QStringLiteral("Адресов в секунду"));
    // Qt shows this text in place of the number at the spin box's minimum, here 0, which is also
    // the starting value and stands for no limit.
    rate->setSpecialValueText(QStringLiteral("без ограничения"));
    d.form->addRow(QStringLiteral("&Адресов в секунду:"), rate);
    ScanAsked asked;
    const bool ok = d.Run([&]() -> QString {
        try {
            asked.range = fleet::ParseRange(range->text().trimmed().toStdString());
        } catch (const fleet::TargetError& e) {
            return QStringLiteral("Не диапазон адресов: ") + QString::fromUtf8(e.what());
        }
        // A range can be well formed and still too large, so its size is tested after parsing. By
        // then asked.range already holds the refused range, which does no harm as asked is
        // returned only after a check that passed.
        if (asked.range.Size() > fleet::kScanLimit) {
            return QStringLiteral("Диапазон больше %1 адресов: разбейте его на части.")
                .arg(fleet::kScanLimit);
        }
        asked.port = static_cast<std::uint16_t>(port->value());
        asked.rate = rate->value();
        return {};
    });
    if (!ok) return std::nullopt;
    return asked;
}

}  // namespace building
