#include "protocol/ReadAllDecoding.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "protocol/Conversion.h"
#include "protocol/HostText.h"
#include "protocol/LinkFacts.h"
#include "protocol/PayloadValues.h"
#include "protocol/ReplyRecords.h"
#include "protocol/TimeOfDay.h"

namespace ntp {

namespace {

using Buffer = std::array<std::uint8_t, kRecvBufSize>;
using Kind = FieldAssignment::Kind;

// Digits of an octet in an address payload.
constexpr std::size_t kOctetDigits = kAddressPayloadLength / 4;

// The bytes from index `from` up to the first zero byte, or up to `limit`, never past the buffer.
std::string TextAt(const Buffer& buffer, std::size_t from, std::size_t limit) {
    std::string text;
    for (std::size_t i = from; i < limit && i < buffer.size() && buffer[i] != 0; ++i) {
        text.push_back(static_cast<char>(buffer[i]));
    }
    return text;
}

// The first match wins; a later repeat of the letter is not looked at.
std::optional<std::size_t> Find(const Buffer& buffer, std::size_t limit, char letter) {
    for (std::size_t i = 0; i < limit && i < buffer.size(); ++i) {
        if (buffer[i] == static_cast<std::uint8_t>(letter)) return i;
    }
    return std::nullopt;
}

// Takes 64 bits so that subtracting a negative `low` from a large number cannot overflow before
// the range check.
std::int32_t IndexOrNone(std::int64_t index) {
    if (index < 0 || index > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<std::int32_t>(index);
}

// The window's fields of a row, in the order it sets them, from a reading of the row's value:
// the texts of its octets, its text, its number, its second of the day.
template <typename Reading>
void Assign(std::vector<FieldAssignment>& out, const ParameterRow& row, const Reading& read) {
    const Command command = row.command;
    const auto spin = [&](TimePart part, std::int32_t value) {
        out.push_back({Kind::SpinValue, command, static_cast<int>(part), {}, value});
    };
    switch (row.field) {
        case ValueField::Octets:
            for (int g = 0; g < 4; ++g) out.push_back({Kind::Text, command, g, read.Octet(g), 0});
            break;
        case ValueField::List:
            // The list's items start at its lowest value.
            out.push_back({Kind::ItemIndex, command, 0, {}, IndexOrNone(read.Number() - row.low)});
            break;
        case ValueField::Text:
            out.push_back({Kind::Text, command, 0, read.Text(), 0});
            break;
        case ValueField::TimeParts: {
            // Seconds first, then minutes, then hours.
            const TimeParts parts = SplitSeconds(read.Seconds());
            spin(TimePart::Seconds, parts.seconds);
            spin(TimePart::Minutes, parts.minutes);
            spin(TimePart::Hours, parts.hours % 24);
            break;
        }
    }
}

// A record read by the one parser of the records (ReplyRecords, ReadPayload).
struct RecordReading {
    std::string_view payload;
    std::int64_t number;
    std::string Octet(int g) const {
        return std::string(
            payload.substr(kOctetDigits * static_cast<std::size_t>(g), kOctetDigits));
    }
    std::string Text() const { return std::string(payload); }
    std::int64_t Number() const { return number; }
    std::int64_t Seconds() const { return number; }
};

// The platform's reading at a letter found in the copy: the text after it up to a zero byte (or
// the end of the copy); each octet the bytes at its place, cut at a zero byte; a number by the
// platform's strict conversion, which throws ConversionError; a second of the day by its lenient
// one, which takes "abc" as 0 and "-61" as -61.
struct SearchReading {
    const Buffer& copy;
    std::size_t at;
    std::string Octet(int g) const {
        const std::size_t from = at + 1 + kOctetDigits * static_cast<std::size_t>(g);
        return TextAt(copy, from, from + kOctetDigits);
    }
    std::string Text() const { return TextAt(copy, at + 1, copy.size()); }
    std::int64_t Number() const { return StrToInt(Text()); }
    std::int64_t Seconds() const { return LenientStrToInt(Text()); }
};

// The read-all a clock sends, as the link's extraction leaves it in the copy from index 0: the
// table's records in order, each a payload of its row, filling the link's read-all length, and no
// letter of the table anywhere else in it. In such a copy the platform's search finds each letter
// at its own record and its conversions give the parser's numbers, so the parser's records are
// taken; nothing for any other copy.
std::optional<std::vector<FieldAssignment>> FromRecords(const Buffer& copy, Link link) {
    if (link == Link::None) return std::nullopt;
    const std::size_t length = FactsOf(link).readAllReply;
    // The parser reads bytes as received: an end byte where the extraction left a zero byte.
    std::array<std::uint8_t, std::max(kSerialLink.readAllReply, kLanLink.readAllReply)> received{};
    std::size_t letters = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (copy[i] == kEndByte) return std::nullopt;
        received[i] = copy[i] == 0 ? kEndByte : copy[i];
        letters += ParameterIndex(static_cast<char>(copy[i])).has_value();
    }
    if (letters != kParameterCount) return std::nullopt;
    std::string why;
    const ReplyRecords records = RecordsOf(link, {received.data(), length}, why);
    if (records.size() < kParameterCount) return std::nullopt;
    std::vector<FieldAssignment> out;
    for (std::size_t k = 0; k < kParameterCount; ++k) {
        const ParameterRow& row = kParameters[k];
        const ReplyRecord& record = records[k];
        if (record.Letter() != static_cast<char>(row.command) || !record.ended) return std::nullopt;
        const std::optional<PayloadNumbers> read = ReadPayload(row, record.Payload());
        if (!read) return std::nullopt;
        Assign(out, row, RecordReading{record.Payload(), read->numbers[0]});
    }
    return out;
}

}  // namespace

std::size_t SearchLimit(Link link) {
    return FactsOf(link).searchLimit;
}

ReadAllDecoding SearchReadAllReply(const ExchangeState& state, Link link) {
    const Buffer& copy = state.ReplyCopy;
    const std::size_t limit = SearchLimit(link);
    ReadAllDecoding result;
    // In the order of the table; a parameter the reply does not hold keeps its field.
    try {
        for (const ParameterRow& row : kParameters) {
            const auto at = Find(copy, limit, static_cast<char>(row.command));
            if (at) Assign(result.assignments, row, SearchReading{copy, *at});
        }
    } catch (const ConversionError& e) {
        result.error = e;
    }
    return result;
}

ReadAllDecoding DecodeReadAllReply(const ExchangeState& state, Link link) {
    if (auto assignments = FromRecords(state.ReplyCopy, link)) return {std::move(*assignments), {}};
    return SearchReadAllReply(state, link);
}

}  // namespace ntp
