#include "protocol/PayloadValues.h"

#include "protocol/HostText.h"

namespace ntp {

namespace {

// The value of a run of decimal digits, or nothing when it is empty or holds another byte.
std::optional<std::int64_t> Digits(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

bool PayloadNumbers::Within(std::int64_t low, std::int64_t high) const {
    for (std::size_t i = 0; i < count; ++i) {
        if (numbers[i] < low || numbers[i] > high) return false;
    }
    return true;
}

std::optional<std::int64_t> PayloadNumbers::Value() const {
    if (count == 1) return numbers[0];
    if (!Within(0, 255)) return std::nullopt;
    std::int64_t address = 0;
    for (std::size_t i = 0; i < count; ++i) address = address << 8 | numbers[i];
    return address;
}

std::optional<PayloadNumbers> ReadPayload(const ParameterRow& row, std::string_view payload) {
    if (payload.size() != row.width) return std::nullopt;
    PayloadNumbers read;
    switch (row.encoding) {
        case Encoding::Address: {
            const auto octets = AddressPayloadOctets(payload);
            if (!octets) return std::nullopt;
            for (const std::uint32_t octet : *octets) read.numbers[read.count++] = octet;
            return read;
        }
        case Encoding::Signed: {
            const std::optional<std::int64_t> n = Digits(payload.substr(1));
            if ((payload[0] != '+' && payload[0] != '-') || !n) return std::nullopt;
            read.numbers[read.count++] = payload[0] == '-' ? -*n : *n;
            return read;
        }
        case Encoding::ZeroPadded:
        case Encoding::TimeOfDay: {
            const std::optional<std::int64_t> n = Digits(payload);
            if (!n) return std::nullopt;
            read.numbers[read.count++] = *n;
            return read;
        }
    }
    return std::nullopt;
}

}  // namespace ntp
