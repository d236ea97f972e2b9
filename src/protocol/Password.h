#pragma once
// The password rule shared by the LAN dialog and the password change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/ExchangeState.h"

namespace ntp {

// Only the printable ASCII characters 0x21..0x7E may stand in a password.
inline bool IsPasswordCharacter(std::uint8_t c) {
    return c >= 0x21 && c <= 0x7E;
}

// Whether a text may be a password: at most kPasswordMaxLength characters, each one of those
// (the empty text fits; whether a password may be empty is the caller's to say).
bool FitsPasswordRule(std::string_view text);

// Replaces every other byte of text by '0'; returns how many were replaced (one message each).
std::size_t ScreenPassword(std::string& text);

}  // namespace ntp
