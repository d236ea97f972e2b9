#pragma once
// Field rules shared by the dialogs and the main window.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ntp {

// Only the printable ASCII characters 0x21..0x7E may stand in a password.
inline bool IsPasswordCharacter(std::uint8_t c) {
    return c >= 0x21 && c <= 0x7E;
}

// Replaces every other byte of text by '0'; returns how many were replaced (one message each).
std::size_t ScreenPassword(std::string& text);

// The dotted address written into the LAN dialog after the clock's own address was saved: each
// octet without its leading '0's ("0" when nothing is left), joined by '.'.
std::string DottedAddressFromOctets(std::string_view o1, std::string_view o2, std::string_view o3,
                                    std::string_view o4);

}  // namespace ntp
