#include "fleet/Parameters.h"

#include <charconv>
#include <cstdio>

#include "fleet/Text.h"
#include "protocol/HostText.h"
#include "protocol/TimeOfDay.h"

namespace fleet {

namespace {

bool ParseInt(std::string_view text, std::int64_t& out) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 12) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

[[noreturn]] void Refuse(std::size_t index, std::string_view text) {
    const ParameterInfo& p = kParameters[index];
    throw ValueError(std::string(p.key) + ": '" + EscapedControls(text) + "' is not allowed (" +
                     p.allowed + ")");
}

}  // namespace

Shape ShapeOf(std::size_t index) {
    switch (kParameters[index].encoding) {
        case ntp::Encoding::Address:
            return Shape::Address;
        case ntp::Encoding::TimeOfDay:
            return Shape::TimeOfDay;
        case ntp::Encoding::Signed:
        case ntp::Encoding::ZeroPadded:
            break;
    }
    return Shape::Number;
}

std::optional<std::size_t> FindParameter(std::string_view name) {
    for (std::size_t i = 0; i < kParameters.size(); ++i) {
        if (name == kParameters[i].key || name == kParameters[i].option) return i;
    }
    return std::nullopt;
}

std::size_t ParameterSet::Count() const {
    std::size_t n = 0;
    for (const auto& v : values) n += v.has_value();
    return n;
}

ParameterSet ParameterSet::Over(const ParameterSet& base) const {
    ParameterSet merged = base;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        if (values[i]) merged.values[i] = values[i];
    }
    return merged;
}

Value ParseValue(std::size_t index, std::string_view text) {
    const ParameterInfo& p = kParameters[index];
    std::optional<Value> value;
    switch (ShapeOf(index)) {
        case Shape::Address:
            if (const auto address = ntp::ParseIpv4(text)) value = *address;
            break;
        case Shape::TimeOfDay:
            value = ntp::ParseTimeOfDay(text);
            break;
        case Shape::Number: {
            std::int64_t n = 0;
            if (ParseInt(text, n) && n >= p.low && n <= p.high) value = n;
            break;
        }
    }
    if (!value) Refuse(index, text);
    return *value;
}

Value CheckNumber(std::size_t index, std::int64_t number) {
    const ParameterInfo& p = kParameters[index];
    if (ShapeOf(index) != Shape::Number || number < p.low || number > p.high) {
        Refuse(index, std::to_string(number));
    }
    return number;
}

std::string FormatValue(std::size_t index, Value value) {
    switch (ShapeOf(index)) {
        case Shape::Address:
            return ntp::FormatIpv4(static_cast<std::uint32_t>(value));
        case Shape::TimeOfDay:
            return ntp::FormatTimeOfDay(value);
        case Shape::Number:
            break;
    }
    return std::to_string(value);
}

std::string Payload(std::size_t index, Value value) {
    const ParameterInfo& p = kParameters[index];
    switch (p.encoding) {
        case ntp::Encoding::Address:
            return ntp::AddressPayload(static_cast<std::uint32_t>(value));
        case ntp::Encoding::Signed:
            // The combo texts: "0", or a sign and the digits ("+5", "-12").
            return ntp::EncodeSigned(value == 0  ? std::string("0")
                                     : value > 0 ? "+" + std::to_string(value)
                                                 : std::to_string(value));
        case ntp::Encoding::ZeroPadded:
            return ntp::EncodeZeroPadded(std::to_string(value), p.width);
        case ntp::Encoding::TimeOfDay: {
            const ntp::TimeParts t = ntp::SplitSeconds(value);
            return ntp::EncodeTimeOfDay(t.hours, t.minutes, t.seconds);
        }
    }
    return {};
}

}  // namespace fleet
