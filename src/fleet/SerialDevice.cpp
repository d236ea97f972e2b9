/*
 * Asks the system about the name without opening the port, so one already in use still counts.
 */
#include "fleet/SerialDevice.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <QFileInfo>
#endif

namespace fleet {

#ifdef _WIN32
bool SerialDeviceExists(const QString& name) {
    QString device = name;
    // \\.\COM5 becomes COM5, the form QueryDosDeviceW looks up.
    if (device.startsWith(QLatin1String("\\\\.\\"))) device = device.mid(4);
    // Without the colon test a drive such as C: would pass, being a DOS device name too.
    if (device.isEmpty() || device.contains(u'\\') || device.contains(u'/') ||
        device.contains(u':'))
        return false;
    // The system's DOS device names: COM ports, and others such as NUL.
    std::vector<wchar_t> target(4096);
    return QueryDosDeviceW(reinterpret_cast<const wchar_t*>(device.utf16()), target.data(),
                           static_cast<DWORD>(target.size())) != 0;
}
#else
bool SerialDeviceExists(const QString& name) {
    // A symbolic link counts only while its target exists.
    return QFileInfo::exists(name);
}
#endif

}  // namespace fleet
