#include "protocol/ReadAllDecoding.h"

#include <array>
#include <limits>
#include <string_view>

#include "protocol/Conversion.h"

namespace ntp {

namespace {

using Buffer = std::array<std::uint8_t, kRecvBufSize>;

// The bytes from index `from` up to the first zero byte, or up to `limit`, never past the buffer.
std::string TextAt(const Buffer& buffer, std::size_t from, std::size_t limit) {
    std::string text;
    for (std::size_t i = from; i < limit && i < buffer.size() && buffer[i] != 0; ++i) {
        text.push_back(static_cast<char>(buffer[i]));
    }
    return text;
}

std::optional<std::size_t> Find(const Buffer& buffer, std::size_t limit, char letter) {
    for (std::size_t i = 0; i < limit && i < buffer.size(); ++i) {
        if (buffer[i] == static_cast<std::uint8_t>(letter)) return i;
    }
    return std::nullopt;
}

std::int32_t IndexOrNone(std::int64_t index) {
    if (index < 0 || index > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<std::int32_t>(index);
}

constexpr Command kAddresses[] = {Command::Gateway, Command::Mask, Command::Clock, Command::Server};

// Item indices of the list fields: the signed lists start at their lowest value.
constexpr std::int64_t kSecondCorrectionOffset = 99;  // "-99" .. "+99"
constexpr std::int64_t kTimeZoneOffset = 12;          // "-12" .. "+12"

}  // namespace

std::size_t SearchLimit(Link link) {
    switch (link) {
        case Link::Serial:
            return 140;
        case Link::Lan:
            return 117;
        case Link::None:
            break;
    }
    return 1024;
}

ReadAllDecoding DecodeReadAllReply(const ExchangeState& state, Link link) {
    const Buffer& reply = state.ReplyCopy;
    const std::size_t limit = SearchLimit(link);
    ReadAllDecoding result;
    auto& out = result.assignments;
    const auto text = [&](Command command, int position, std::string value) {
        out.push_back({FieldAssignment::Kind::Text, command, position, std::move(value), 0});
    };
    const auto index = [&](Command command, std::int64_t value) {
        out.push_back({FieldAssignment::Kind::ItemIndex, command, 0, {}, IndexOrNone(value)});
    };
    const auto spin = [&](Command command, TimePart part, std::int32_t value) {
        out.push_back(
            {FieldAssignment::Kind::SpinValue, command, static_cast<int>(part), {}, value});
    };
    const auto find = [&](Command command) {
        return Find(reply, limit, static_cast<char>(command));
    };
    const auto after = [&](std::size_t p) { return TextAt(reply, p + 1, reply.size()); };
    // Seconds first, then minutes, then hours.
    const auto timeOfDay = [&](Command command) {
        if (const auto p = find(command)) {
            const std::int32_t seconds = LenientStrToInt(after(*p));
            spin(command, TimePart::Seconds, seconds % 60);
            spin(command, TimePart::Minutes, (seconds / 60) % 60);
            spin(command, TimePart::Hours, (seconds / 3600) % 24);
        }
    };

    try {
        for (const Command address : kAddresses) {
            if (const auto p = find(address)) {
                for (int g = 0; g < 4; ++g) {
                    const std::size_t from = *p + 1 + 3 * static_cast<std::size_t>(g);
                    text(address, g, TextAt(reply, from, from + 3));
                }
            }
        }
        if (const auto p = find(Command::SecondCorrection))
            index(Command::SecondCorrection,
                  std::int64_t{StrToInt(after(*p))} + kSecondCorrectionOffset);
        if (const auto p = find(Command::SyncPeriod)) text(Command::SyncPeriod, 0, after(*p));
        if (const auto p = find(Command::DcfTimeout)) text(Command::DcfTimeout, 0, after(*p));
        if (const auto p = find(Command::TimeZone))
            index(Command::TimeZone, std::int64_t{StrToInt(after(*p))} + kTimeZoneOffset);
        timeOfDay(Command::DayTime);
        timeOfDay(Command::NightTime);
        if (const auto p = find(Command::TimeInterval))
            index(Command::TimeInterval, StrToInt(after(*p)));
        if (const auto p = find(Command::DateInterval))
            index(Command::DateInterval, StrToInt(after(*p)));
    } catch (const ConversionError& e) {
        result.error = e;
    }
    return result;
}

}  // namespace ntp
