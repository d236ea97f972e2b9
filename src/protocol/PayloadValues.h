#pragma once
// A parameter's payload as a frame carries it, read by its row of the table: the one parser of
// the records of a read-all reply (the tool's matching and range checks) and of the write frames
// the simulated clock takes. Standard C++ only.
//
// Each encoding has its row's width: an address is 12 decimal digits, 3 to an octet; a signed
// value is '+' or '-' and decimal digits; a zero-padded number and a time of day (seconds since
// midnight) are decimal digits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/Parameters.h"

namespace ntp {

struct PayloadNumbers {
    std::array<std::int64_t, 4> numbers{};
    std::size_t count = 0;  // 4 octets for an address, else 1

    // Whether every number (each octet of an address) lies within low..high.
    bool Within(std::int64_t low, std::int64_t high) const;
    // The value: the number, or the address of its octets in host byte order; nothing for an
    // address with an octet over 255.
    std::optional<std::int64_t> Value() const;
};

// The numbers of a payload of the row's encoding; nothing when it is not one (another width, a
// byte that is no digit, no sign).
std::optional<PayloadNumbers> ReadPayload(const ParameterRow& row, std::string_view payload);

}  // namespace ntp
