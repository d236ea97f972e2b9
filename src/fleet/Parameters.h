#pragma once
// The clock's twelve parameters as the command-line tool reads and writes them: values from the
// command line and profiles, checked against the ranges of the parameter table, and the payloads
// the frames carry. Standard C++ only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/Frames.h"
#include "protocol/Parameters.h"

namespace fleet {

// The parameters, indices as in the protocol's parameter table (G M C S T N D Z H L X Y): their
// keys, options, descriptions and allowed values stand there.
using ParameterInfo = ntp::ParameterRow;
using ntp::kParameterCount;
using ntp::kParameters;

// How the tool writes a value: an address, a number, a time of day.
enum class Shape { Address, Number, TimeOfDay };
Shape ShapeOf(std::size_t index);

inline constexpr std::size_t kGatewayIndex = *ntp::ParameterIndex(ntp::Command::Gateway);
inline constexpr std::size_t kMaskIndex = *ntp::ParameterIndex(ntp::Command::Mask);
inline constexpr std::size_t kClockAddressIndex = *ntp::ParameterIndex(ntp::Command::Clock);

// The index of a key or option name, or nothing.
std::optional<std::size_t> FindParameter(std::string_view keyOrOption);

// A value: an address as 32 bits (first octet highest), a time of day as the second of the day,
// any other parameter as its number.
using Value = std::int64_t;

// Some or all of the twelve values.
struct ParameterSet {
    std::array<std::optional<Value>, kParameterCount> values{};
    std::size_t Count() const;
    // base with the values of this set in place of its own.
    ParameterSet Over(const ParameterSet& base) const;
    bool operator==(const ParameterSet&) const = default;
};

// A refused value or name; the message names the parameter and what is allowed.
class ValueError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a value as the command line or a profile writes it ("192.168.0.1", "3600", "-5",
// "08:00:00"); throws ValueError for a text that is not a value of the parameter or lies outside
// what the window allows.
Value ParseValue(std::size_t index, std::string_view text);
// Checks a number given as a number (a profile's JSON number); throws ValueError.
Value CheckNumber(std::size_t index, std::int64_t number);
// The text form, as ParseValue reads it.
std::string FormatValue(std::size_t index, Value value);
// The payload of the parameter's frame, through the protocol's encoders.
std::string Payload(std::size_t index, Value value);

}  // namespace fleet
