/*
 * Moves the parameter texts between a plain struct and the simulated clock, and builds expected
 * replies by loading such a set into a temporary ClockModel and asking it for the reply. Both
 * directions walk kParameterLetters and reach the fields through Value(), which turns a letter
 * into a field by its place in the parameter table.
 */
#include "support/ClockParams.h"

#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

using ntpsim::SimLink;

ntpsim::ClockModel ClockHolding(const ClockParams& params) {
    ntpsim::ClockModel clock;
    PutParams(clock, params);
    return clock;
}

}  // namespace

ClockParams ClockParams::Defaults() {
    return ParamsOf(ntpsim::ClockModel());
}

ClockParams ClockParams::Example() {
    return {"010001002254", "255255000000", "010001002003", "010001002001", "-07", "00600",
            "01200",        "+05",          "25509",        "81015",        "010", "003"};
}

const std::string& ClockParams::Value(char letter) const {
    // The fields in the order of the parameter table.
    static constexpr std::string ClockParams::*kFields[] = {
        &ClockParams::gateway,
        &ClockParams::mask,
        &ClockParams::clock,
        &ClockParams::server,
        &ClockParams::secondCorrection,
        &ClockParams::syncPeriod,
        &ClockParams::dcfTimeout,
        &ClockParams::timeZone,
        &ClockParams::dayTime,
        &ClockParams::nightTime,
        &ClockParams::timeInterval,
        &ClockParams::dateInterval,
    };
    // Catches a missing or extra field, but not two in the wrong order: the index below comes from
    // ntp::kParameters, so kFields has to follow that table.
    static_assert(std::size(kFields) == ntp::kParameterCount);
    const auto index = ntp::ParameterIndex(letter);
    if (!index) throw std::out_of_range(std::string("no clock parameter '") + letter + "'");
    return this->*kFields[*index];
}

std::string& ClockParams::Value(char letter) {
    // Dropping the const is well defined, because the object itself is not const here; only the
    // shared lookup saw it as such.
    return const_cast<std::string&>(std::as_const(*this).Value(letter));
}

ClockParams ParamsOf(const ntpsim::ClockModel& clock) {
    ClockParams params;
    for (const char letter : kParameterLetters) {
        // The letters were made from the commands' own values, so the cast back gives the command
        // again.
        params.Value(letter) = clock.Working(static_cast<ntp::Command>(letter));
    }
    return params;
}

void PutParams(ntpsim::ClockModel& clock, const ClockParams& params) {
    for (const char letter : kParameterLetters) {
        clock.SetValue(static_cast<ntp::Command>(letter), params.Value(letter));
    }
}

Bytes BuildLanReadAllReply(const ClockParams& params) {
    return ClockHolding(params).ReadAllReply(SimLink::Udp);
}

Bytes BuildSerialReadAllReply(const ClockParams& params) {
    return ClockHolding(params).ReadAllReply(SimLink::Serial);
}

Bytes BuildLanDefaultsReply(const ClockParams& params, const Bytes& trailer) {
    return ClockHolding(params).SetDefaultsReply(SimLink::Udp, trailer);
}

Bytes BuildSerialDefaultsReply(const ClockParams& params) {
    return ClockHolding(params).SetDefaultsReply(SimLink::Serial, {});
}

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string Hex(const Bytes& bytes) {
    std::string out;
    char digits[8];
    for (const std::uint8_t b : bytes) {
        // The empty check leaves out the leading blank: A0 then 30 gives "A0 30".
        std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", b);
        out += digits;
    }
    return out;
}

}  // namespace testsupport
