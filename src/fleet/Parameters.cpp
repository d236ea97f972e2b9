#include "fleet/Parameters.h"

#include <charconv>
#include <cstdio>

#include "fleet/Text.h"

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

std::optional<Value> ParseAddress(std::string_view text) {
    Value value = 0;
    for (int octet = 0; octet < 4; ++octet) {
        const std::size_t dot = octet < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos || dot == 0 || dot > 3) return std::nullopt;
        std::int64_t n = 0;
        for (const char c : text.substr(0, dot)) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        if (!ParseInt(text.substr(0, dot), n) || n > 255) return std::nullopt;
        value = value << 8 | n;
        text.remove_prefix(octet < 3 ? dot + 1 : dot);
    }
    return value;
}

std::optional<Value> ParseTimeOfDay(std::string_view text) {
    int parts[3] = {0, 0, 0};
    const int limits[3] = {23, 59, 59};
    for (int i = 0; i < 3; ++i) {
        const std::size_t colon = i < 2 ? text.find(':') : text.size();
        if (colon == std::string_view::npos || colon == 0 || colon > 2) return std::nullopt;
        int n = 0;
        for (const char c : text.substr(0, colon)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n > limits[i]) return std::nullopt;
        parts[i] = n;
        text.remove_prefix(i < 2 ? colon + 1 : colon);
    }
    return Value{parts[0]} * 3600 + parts[1] * 60 + parts[2];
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
            value = ParseAddress(text);
            break;
        case Shape::TimeOfDay:
            value = ParseTimeOfDay(text);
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
            return std::to_string(value >> 24 & 0xFF) + '.' + std::to_string(value >> 16 & 0xFF) +
                   '.' + std::to_string(value >> 8 & 0xFF) + '.' + std::to_string(value & 0xFF);
        case Shape::TimeOfDay: {
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(value / 3600),
                          static_cast<int>(value / 60 % 60), static_cast<int>(value % 60));
            return text;
        }
        case Shape::Number:
            break;
    }
    return std::to_string(value);
}

std::string Payload(std::size_t index, Value value) {
    const ParameterInfo& p = kParameters[index];
    switch (p.encoding) {
        case ntp::Encoding::Address:
            return ntp::EncodeAddress(
                std::to_string(value >> 24 & 0xFF), std::to_string(value >> 16 & 0xFF),
                std::to_string(value >> 8 & 0xFF), std::to_string(value & 0xFF));
        case ntp::Encoding::Signed:
            // The combo texts: "0", or a sign and the digits ("+5", "-12").
            return ntp::EncodeSigned(value == 0  ? std::string("0")
                                     : value > 0 ? "+" + std::to_string(value)
                                                 : std::to_string(value));
        case ntp::Encoding::ZeroPadded:
            return ntp::EncodeZeroPadded(std::to_string(value), p.width);
        case ntp::Encoding::TimeOfDay:
            return ntp::EncodeTimeOfDay(static_cast<int>(value / 3600),
                                        static_cast<int>(value / 60 % 60),
                                        static_cast<int>(value % 60));
    }
    return {};
}

}  // namespace fleet
