/*
 * Turns a system error number into words, a short Russian note or a longer English reason, with
 * one shared test for the two permission errors.
 */
#include "links/SerialOpenError.h"

#include <cerrno>
#include <cstring>

namespace links {

bool IsPermissionError(int errorNumber) {
    return errorNumber == EACCES || errorNumber == EPERM;
}

QString OpenFailureNote(int errorNumber) {
    if (errorNumber == EBUSY) return QStringLiteral("Устройство занято другой программой");
    if (errorNumber == ENODEV) return QStringLiteral("Устройство отключено: порт закрыт");
    if (!IsPermissionError(errorNumber)) return {};
    return QStringLiteral(
               "Нет прав на доступ к устройству: пользователь должен входить в группу "
               "%1 (и войти в систему заново после того, как его туда добавили)")
        .arg(QLatin1String(kSerialDeviceGroup));
}

std::string OpenFailureReason(int errorNumber) {
    // Zero must be caught before strerror, which would word it as a success.
    if (errorNumber == 0) return "cannot be opened";
    if (errorNumber == ENODEV) return "the device is gone";
    // The system's text comes first and a hint may follow: EACCES gives "cannot be opened:
    // Permission denied", then the group advice.
    std::string reason = std::string("cannot be opened: ") + std::strerror(errorNumber);
    if (errorNumber == EBUSY) reason += "; another program holds it";
    if (IsPermissionError(errorNumber)) {
        reason += std::string("; the user must be in the ") + kSerialDeviceGroup +
                  " group (usermod -aG " + kSerialDeviceGroup + " USER, then log in again)";
    }
    return reason;
}

}  // namespace links
