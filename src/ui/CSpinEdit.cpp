/*
 * An integer field that tolerates half-typed text and settles it when editing ends. validate
 * refuses only text that cannot become a number; what is merely incomplete or out of range is
 * later replaced by fixup, which shares Interpret with valueFromText so that both agree.
 */
#include "ui/CSpinEdit.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

namespace {

// A sign and up to nine digits: what may stand in the field while it is edited.
const QRegularExpression& TypedText() {
    // Nine digits always fit an int, so a typed number cannot overflow.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]{0,9}$"));
    return pattern;
}

}  // namespace

TCSpinEdit::TCSpinEdit(QWidget* parent) : QSpinBox(parent) {
    setSingleStep(1);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int TCSpinEdit::Value() {
    interpretText();
    // Rewrites text such as "007" to "7" even when the number itself did not change.
    if (lineEdit()->text() != textFromValue(value())) lineEdit()->setText(textFromValue(value()));
    return value();
}

void TCSpinEdit::stepBy(int steps) {
    // Larger steps, such as Page Up's ten, are cut to one.
    if (steps != 0) QSpinBox::stepBy(steps > 0 ? 1 : -1);
}

int TCSpinEdit::Interpret(const QString& text) const {
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    // Empty text or a lone sign counts as the minimum.
    if (!ok) return minimum();
    return std::clamp(number, minimum(), maximum());
}

QValidator::State TCSpinEdit::validate(QString& input, int& /*pos*/) const {
    if (!TypedText().match(input).hasMatch()) return QValidator::Invalid;
    bool ok = false;
    const int number = input.toInt(&ok);
    return ok && number >= minimum() && number <= maximum() ? QValidator::Acceptable
                                                            : QValidator::Intermediate;
}

void TCSpinEdit::fixup(QString& input) const {
    input = textFromValue(Interpret(input));
}

int TCSpinEdit::valueFromText(const QString& text) const {
    return Interpret(text);
}
