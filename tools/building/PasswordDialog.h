#pragma once
// The write password asked in a masked dialog, by the clock's rule (1 to 8 printable ASCII
// characters without blanks; the characters refused are named), into the one store the fleet
// keeps passwords in (fleet::SecretStore). The caller wipes the store when its action ends. The
// dialog's fields are cleared as soon as they are read; the password is never shown or logged.

#include <QString>

class QWidget;

namespace building {

// Asks the current write password (newPassword false: into SecretStore's current slot) or a new
// one, typed twice (true: into its new slot). false when the operator cancels.
bool AskPassword(QWidget* parent, const QString& title, bool newPassword);

// What is wrong with a typed password, in one Russian line; empty when the clock takes it.
QString PasswordProblem(const QString& typed);

}  // namespace building
