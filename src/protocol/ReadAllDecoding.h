#pragma once
// Decoding of a read-all reply held in ReplyCopy into parameter values. The decoding is pure: it
// gives the assignments in the order they are to be made, each naming its parameter and the place
// within it (the octet of an address, the part of a time of day), and the conversion error at
// which it stopped, if any. The window maps each assignment to its field, makes them in that
// order (setting the period fields runs their clamps) and then raises the error.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Errors.h"
#include "protocol/ExchangeState.h"
#include "protocol/Frames.h"

namespace ntp {

// The parts of a time of day, as positions of its assignments.
enum class TimePart { Hours = 0, Minutes = 1, Seconds = 2 };

struct FieldAssignment {
    enum class Kind {
        Text,       // a text as received: an octet of an address, a period
        ItemIndex,  // an item of a list: -1 or any index outside the list selects nothing
        SpinValue,  // a part of a time of day, clamped by its field
    };
    Kind kind;
    Command command;         // the parameter, G to Y
    int position = 0;        // the octet of an address (0 first), the TimePart of a time; else 0
    std::string text;        // Kind::Text: the single-byte text as received
    std::int32_t value = 0;  // Kind::ItemIndex and Kind::SpinValue
    bool operator==(const FieldAssignment&) const = default;
};

struct ReadAllDecoding {
    std::vector<FieldAssignment> assignments;
    std::optional<ConversionError> error;  // the strict conversion that ended the decoding
};

// Number of leading bytes of ReplyCopy searched for a letter (the link's searchLimit).
std::size_t SearchLimit(Link link);

// The decoding of the window. A copy that holds the read-all a clock sends (the table's records
// in order, each a payload of its row, as the link's extraction leaves them from index 0) is read
// by the one parser of the records (ReplyRecords, ReadPayload). Any other copy is read as the
// platform reads it (SearchReadAllReply); the two give the same assignments for every copy.
ReadAllDecoding DecodeReadAllReply(const ExchangeState& state, Link link);

// The platform's reading: each letter of the table at its first place within the link's
// searchLimit bytes of ReplyCopy, wherever it stands (inside another value, in bytes an earlier
// longer copy left behind the reply), its value the bytes after it up to a zero byte, converted
// by the platform's strict and lenient conversions (StrToInt, LenientStrToInt). The strict parser
// of the records reads none of that; it stays for the replies that are no clock's read-all.
ReadAllDecoding SearchReadAllReply(const ExchangeState& state, Link link);

}  // namespace ntp
