#include "protocol/ReadAllDecoding.h"

#include <array>
#include <limits>
#include <string_view>

#include "protocol/Conversion.h"
#include "protocol/LinkFacts.h"
#include "protocol/TimeOfDay.h"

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

}  // namespace

std::size_t SearchLimit(Link link) {
    return FactsOf(link).searchLimit;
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
    const auto timeOfDay = [&](Command command, std::size_t p) {
        const TimeParts parts = SplitSeconds(LenientStrToInt(after(p)));
        spin(command, TimePart::Seconds, parts.seconds);
        spin(command, TimePart::Minutes, parts.minutes);
        spin(command, TimePart::Hours, parts.hours % 24);
    };

    // In the order of the table; a parameter the reply does not hold keeps its field.
    try {
        for (const ParameterRow& row : kParameters) {
            const Command command = row.command;
            const auto p = find(command);
            if (!p) continue;
            switch (row.field) {
                case ValueField::Octets:
                    for (int g = 0; g < 4; ++g) {
                        const std::size_t from = *p + 1 + 3 * static_cast<std::size_t>(g);
                        text(command, g, TextAt(reply, from, from + 3));
                    }
                    break;
                case ValueField::List:
                    // The list's items start at its lowest value.
                    index(command, std::int64_t{StrToInt(after(*p))} - row.low);
                    break;
                case ValueField::Text:
                    text(command, 0, after(*p));
                    break;
                case ValueField::TimeParts:
                    timeOfDay(command, *p);
                    break;
            }
        }
    } catch (const ConversionError& e) {
        result.error = e;
    }
    return result;
}

}  // namespace ntp
