#pragma once
// Byte strings for the protocol tables: "BA 30 30 47" in, the same form out for readable failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ExchangeState.h"

namespace ntp::test {

using Bytes = std::vector<std::uint8_t>;

// Parses hexadecimal byte pairs separated by white space.
inline Bytes Hex(std::string_view text) {
    const auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument("not a hex byte string: " + std::string(text));
    };
    Bytes bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\n') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            throw std::invalid_argument("odd hex digit in: " + std::string(text));
        bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
        i += 2;
    }
    return bytes;
}

// The bytes of an ASCII (or single-byte) text.
inline Bytes Ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "BA 30 30 47": the form in which the tables give bytes.
inline std::string ToHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (i > 0) text += ' ';
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}
inline std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

// The normal form of a hex string, for comparing against ToHex of real bytes.
inline std::string HexText(std::string_view text) {
    return ToHex(Hex(text));
}

// Copies bytes into a buffer from index `at` on.
template <std::size_t N>
void Put(std::array<std::uint8_t, N>& buffer, std::size_t at, const Bytes& bytes) {
    if (at + bytes.size() > N) throw std::out_of_range("bytes do not fit the buffer");
    std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
}

// The first `n` bytes of SendBuf, as the link would send them.
inline std::string SentHex(const ExchangeState& state, std::size_t n) {
    return ToHex(state.SendBuf.data(), n);
}

// Names the instances of a parameterised test after the `name` member of its row.
struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

}  // namespace ntp::test
