#pragma once
// A password as the operator typed it, made fit for a frame.

#include <QString>
#include <string>

namespace forms {

// The message shown once for every character that a password may not hold.
QString BadPasswordCharacterText();

// The field's text as single bytes, at most 8 of them, every byte outside 0x21..0x7E replaced
// by '0' with the message shown once per replaced byte; the field itself stays as it is.
std::string ScreenedPassword(const QString& fieldText);

}  // namespace forms
