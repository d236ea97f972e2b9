/*
 * Turns a typed password into bytes fit for a frame and tells the operator of each replacement.
 */
#include "ui/PasswordInput.h"

#include "platform/Cp1251.h"
#include "platform/Messages.h"
#include "protocol/ExchangeState.h"
#include "protocol/Password.h"

namespace forms {

QString BadPasswordCharacterText() {
    return QStringLiteral(
        "Ошибка: допустимы только цифровые,\n        буквенные и знаковые символы.");
}

std::string ScreenedPassword(const QString& fieldText) {
    // Converted before cutting, so the limit counts bytes; characters beyond it are dropped
    // unscreened and cause no message.
    std::string password = platform::ToCp1251(fieldText).substr(0, ntp::kPasswordMaxLength);
    for (std::size_t replaced = ntp::ScreenPassword(password); replaced > 0; --replaced) {
        platform::ShowMessage(BadPasswordCharacterText());
    }
    return password;
}

}  // namespace forms
