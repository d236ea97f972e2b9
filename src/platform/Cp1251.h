#pragma once
// The core takes single-byte Windows-1251 texts; the widgets hold Unicode.

#include <QString>
#include <string>
#include <string_view>

namespace platform {

// A character that Windows-1251 cannot hold becomes 0x98 (unassigned in that code page), a byte
// that every field rule refuses, rather than a '?' that would pass for a real character.
std::string ToCp1251(const QString& text);
QString FromCp1251(std::string_view bytes);
// Core messages are UTF-8.
inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace platform
