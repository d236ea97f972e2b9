#pragma once
// Decoding of a read-all reply held in ReplyCopy into the parameter fields of the main window.
// The decoding is pure: it gives the field assignments in the order they are to be made, and the
// conversion error at which it stopped, if any. The window makes the assignments in that order
// (setting Esync and Edcf runs their clamps) and then raises the error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Errors.h"
#include "protocol/ExchangeState.h"

namespace ntp {

struct FieldAssignment {
    enum class Kind { Text, ItemIndex, SpinValue };
    Kind kind;
    std::string field;       // object name of the control, such as "Egate1" or "CSpinEHDT"
    std::string text;        // Kind::Text: the single-byte text as received
    std::int32_t value = 0;  // Kind::ItemIndex (-1 or any index outside the list selects nothing)
                             // and Kind::SpinValue (clamped by the spin field)
    bool operator==(const FieldAssignment&) const = default;
};

struct ReadAllDecoding {
    std::vector<FieldAssignment> assignments;
    std::optional<ConversionError> error;  // the strict conversion that ended the decoding
};

// Number of leading bytes of ReplyCopy searched for a letter: 140 serial, 117 LAN, 1024 neither.
std::size_t SearchLimit(Link link);

ReadAllDecoding DecodeReadAllReply(const ExchangeState& state, Link link);

}  // namespace ntp
