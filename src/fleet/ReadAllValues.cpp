/*
 * Turns the flat list of field assignments from a decoded read-all reply into one value per
 * parameter. The assignments are first sorted into a table by parameter and position, then a
 * second pass over the parameters joins the parts according to each one's shape. The result is
 * complete or there is none: a missing part or unreadable text ends in a ValueError.
 */
#include "fleet/ReadAllValues.h"

#include <array>
#include <optional>
#include <utility>

#include "protocol/Conversion.h"
#include "protocol/Errors.h"
#include "protocol/TimeOfDay.h"

namespace fleet {

namespace {

// How an item index of a list maps back to its value: the items start at the lowest value.
std::int64_t ItemValue(std::size_t index, std::int32_t item) {
    // Widened before the addition, so the sum cannot overflow 32 bits. With a low of 1, item 0 is
    // the value 1 and item 4 is 5.
    return std::int64_t{item} + kParameters[index].low;
}

}  // namespace

ParameterSet ValuesFromDecoding(const ntp::ReadAllDecoding& decoding) {
    // Assignments by parameter and position (the octet of an address, the part of a time): the
    // last one of each, as a table rather than a map (a fleet read decodes thousands).
    constexpr int kPositions = 4;
    // A null entry means nothing was assigned there. The pointers lead into decoding.assignments,
    // which outlives this call.
    std::array<std::array<const ntp::FieldAssignment*, kPositions>, kParameterCount> byField{};
    const auto indexOf = [](ntp::Command command) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < kParameterCount; ++i) {
            if (kParameters[i].command == command) return i;
        }
        return std::nullopt;
    };
    for (const ntp::FieldAssignment& a : decoding.assignments) {
        const std::optional<std::size_t> i = indexOf(a.command);
        // Assignments of commands outside the parameter table, or at positions outside 0 to 3, are
        // passed over.
        if (i && a.position >= 0 && a.position < kPositions) byField[*i][a.position] = &a;
    }
    const auto field = [&](std::size_t index, int n) -> const ntp::FieldAssignment& {
        const ntp::FieldAssignment* a = byField[index][static_cast<std::size_t>(n)];
        if (!a) throw ValueError(std::string(kParameters[index].key) + ": missing from the reply");
        return *a;
    };
    // Checked before any value is joined, so that a decoding which stopped early is reported by
    // its cause and not as a missing parameter.
    if (decoding.error) {
        throw ValueError("the reply holds '" + decoding.error->Text() + "' where a number belongs");
    }
    ParameterSet set;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        try {
            switch (ShapeOf(i)) {
                case Shape::Address: {
                    Value v = 0;
                    for (int n = 0; n < 4; ++n) {
                        const std::string& text = field(i, n).text;
                        const std::int32_t octet = ntp::StrToInt(text);
                        if (text.empty() || octet < 0 || octet > 255)
                            throw ntp::ConversionError(text);
                        v = v << 8 | octet;
                    }
                    set.values[i] = v;
                    break;
                }
                case Shape::TimeOfDay:
                    set.values[i] =
                        ntp::JoinSeconds(field(i, 0).value, field(i, 1).value, field(i, 2).value);
                    break;
                case Shape::Number: {
                    const ntp::FieldAssignment& a = field(i, 0);
                    // Text holds the number itself, while any other kind holds an item index that
                    // still needs the parameter's lowest value added.
                    set.values[i] = a.kind == ntp::FieldAssignment::Kind::Text
                                        ? ntp::StrToInt(a.text)
                                        : ItemValue(i, a.value);
                    break;
                }
            }
        } catch (const ntp::ConversionError& e) {
            throw ValueError(std::string(kParameters[i].key) + ": '" + e.Text() +
                             "' in the reply is not a value");
        }
    }
    return set;
}

}  // namespace fleet
