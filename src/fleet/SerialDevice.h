#pragma once
// Whether a serial device of the given name is there: on Linux a path (/dev/ttyUSB0), on
// Windows a device name (COM5, or \\.\COM5), which is no file of the file system.

#include <QString>

namespace fleet {

bool SerialDeviceExists(const QString& name);

}  // namespace fleet
