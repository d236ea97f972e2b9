#include "protocol/Password.h"

namespace ntp {

bool FitsPasswordRule(std::string_view text) {
    if (text.size() > kPasswordMaxLength) return false;
    for (const char c : text) {
        if (!IsPasswordCharacter(static_cast<std::uint8_t>(c))) return false;
    }
    return true;
}

std::size_t ScreenPassword(std::string& text) {
    std::size_t replaced = 0;
    for (char& c : text) {
        if (!IsPasswordCharacter(static_cast<std::uint8_t>(c))) {
            c = '0';
            ++replaced;
        }
    }
    return replaced;
}

}  // namespace ntp
