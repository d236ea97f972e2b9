/*
 * Asks for a password in a modal dialog and puts it into fleet::SecretStore; the caller learns
 * only whether that happened. On OK the fields are emptied into local strings, PasswordProblem
 * judges the text, and a new password is also compared with its repetition. A refusal shows the
 * reason and leaves the dialog open with empty fields, while success stores the bytes, overwrites
 * the local copies and closes it.
 */
#include "building/PasswordDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "fleet/Secrets.h"
#include "platform/Wipe.h"
#include "protocol/ExchangeState.h"
#include "protocol/Password.h"

namespace building {

namespace {

// A character as the message names it.
QString Named(QChar c) {
    // Tested before isPrint, which is also true for a blank and would give a hard-to-read « ».
    if (c == QLatin1Char(' ')) return QStringLiteral("пробел");
    if (c.isPrint()) return QStringLiteral("«") + c + QStringLiteral("»");
    // Four hex digits padded with zeros: a tab comes out as U+0009.
    return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

QLineEdit* MaskedField(QWidget* parent, const QString& name) {
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setAccessibleName(name);
    // Neither copied nor offered by an input method: a password field's own.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    return field;
}

// The field's text taken and the field cleared.
QString Taken(QLineEdit* field) {
    QString text = field->text();
    field->clear();
    return text;
}

void Wiped(QString& text) {
    // Overwritten first, since clear alone would let the characters go as they are.
    text.fill(QLatin1Char('\0'));
    text.clear();
}

}  // namespace

// Checks run in the order empty, characters, length, and the first that fails gives the message: a
// text both too long and with a refused character is told about the character.
QString PasswordProblem(const QString& typed) {
    if (typed.isEmpty()) return QStringLiteral("Пароль пуст: часы принимают от 1 до 8 символов.");
    QStringList refused;
    for (const QChar c : typed) {
        // The test against 0x7F must come before the cast to 8 bits, which would turn U+0141 into
        // 0x41, the letter A.
        if (c.unicode() > 0x7F ||
            !ntp::IsPasswordCharacter(static_cast<std::uint8_t>(c.unicode()))) {
            const QString name = Named(c);
            // Each refused character is named once, in the order typed: "яжя" gives «я», «ж».
            if (!refused.contains(name)) refused << name;
        }
    }
    if (!refused.isEmpty()) {
        return QStringLiteral(
                   "Недопустимые символы: %1. Пароль — от 1 до 8 печатных символов "
                   "ASCII без пробелов.")
            .arg(refused.join(QStringLiteral(", ")));
    }
    if (static_cast<std::size_t>(typed.size()) > ntp::kPasswordMaxLength) {
        return QStringLiteral("Пароль длиннее 8 символов.");
    }
    return {};
}

bool AskPassword(QWidget* parent, const QString& title, bool newPassword) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setAccessibleName(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QLineEdit* first = MaskedField(
        &dialog, newPassword ? QStringLiteral("Новый пароль") : QStringLiteral("Пароль записи"));
    form->addRow(newPassword ? QStringLiteral("&Новый пароль:") : QStringLiteral("&Пароль:"),
                 first);
    QLineEdit* second = nullptr;
    if (newPassword) {
        second = MaskedField(&dialog, QStringLiteral("Новый пароль ещё раз"));
        form->addRow(QStringLiteral("&Ещё раз:"), second);
    }
    auto* problem = new QLabel(&dialog);
    problem->setObjectName(QStringLiteral("problem"));
    problem->setAccessibleName(QStringLiteral("Ошибка пароля"));
    problem->setWordWrap(true);
    problem->hide();
    layout->addWidget(problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Отмена"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The lambda holds the locals by reference, which works because exec() below returns before
    // they go out of scope.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        QString typed = Taken(first);
        // With a single field the text is compared with itself, so the mismatch test below cannot
        // fail.
        QString again = second ? Taken(second) : typed;
        QString why = PasswordProblem(typed);
        if (why.isEmpty() && again != typed) why = QStringLiteral("Пароли не совпадают.");
        if (!why.isEmpty()) {
            Wiped(typed);
            Wiped(again);
            problem->setText(why);
            problem->show();
            first->setFocus();
            return;
        }
        // PasswordProblem has let only ASCII through, so Latin-1 gives exactly one byte for each
        // character.
        QByteArray bytes = typed.toLatin1();
        // The view points into bytes, so bytes must stay unchanged until the store has been
        // called; that is why Wipe comes after it.
        const std::string_view password(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        if (newPassword) {
            fleet::SecretStore::Get().SetNew(password);
        } else {
            fleet::SecretStore::Get().SetCurrent(password);
        }
        platform::Wipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
        Wiped(typed);
        Wiped(again);
        dialog.accept();
    });
    first->setFocus();
    // Accepted is reached only through the lambda above, so true means that the store has been
    // given the password.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace building
