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

// For the window: a line to show beside "Не удалось открыть порт <name>" (and beside a refusal
// of settings on a port that is not open): a device held by another program, one that went
// away, one the user may not use; empty otherwise (an absent device is told by the text itself).
QString OpenFailureNote(int errorNumber);

// For the command-line tool: the system's reason ("Permission denied"), with what the user can
// do about a lack of permission or a device another program holds; "the device is gone" for one
// that went away (ENODEV); "cannot be opened" when the reason is not known.
std::string OpenFailureReason(int errorNumber);

}  // namespace links
