#pragma once
// Why a serial device could not be opened, told the same way by the window and the command-line
// tool. The transport gives the system's error number of its last open (OpenErrorCode).

#include <QString>
#include <string>

namespace links {

// The group whose members may use the serial devices (Debian and its kin).
inline constexpr char kSerialDeviceGroup[] = "dialout";

// True when the device exists but the user may not use it.
bool IsPermissionError(int errorNumber);

// For the window: a line to show beside "Не удалось открыть порт <name>", empty when there is
// nothing the operator can do about it (the device is absent or busy).
QString OpenFailureNote(int errorNumber);

// For the command-line tool: the system's reason ("Permission denied"), and for a lack of
// permission what the user must do; "cannot be opened" when the reason is not known.
std::string OpenFailureReason(int errorNumber);

}  // namespace links
