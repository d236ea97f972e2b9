#pragma once
// The clock's twelve parameters as the command-line tool names them: readable names with units,
// the values the window allows, and the payloads the frames carry. Standard C++ only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/Frames.h"

namespace cli {

inline constexpr std::size_t kParameterCount = 12;

// One parameter; indices follow ntp::kParameterOrder (G M C S T N D Z H L X Y).
struct ParameterInfo {
    ntp::Command command;
    const char* key;          // profile and JSON name, such as "sync_period_s"
    const char* option;       // command-line option without "--", such as "sync-period"
    const char* description;  // what it is, with its unit
    const char* allowed;      // what may be given, for messages and --help
    enum class Shape { Address, Number, TimeOfDay } shape;
    std::int32_t low, high;  // Number: the allowed range
    bool network;            // G, M and C: guarded when written to more than one target
};

extern const std::array<ParameterInfo, kParameterCount> kParameters;

inline constexpr std::size_t kGatewayIndex = 0;
inline constexpr std::size_t kMaskIndex = 1;
inline constexpr std::size_t kClockAddressIndex = 2;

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

}  // namespace cli
