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

struct Address {
    char letter;
    const char* fields[4];
};
constexpr Address kAddresses[] = {
    {'G', {"Egate1", "Egate2", "Egate3", "Egate4"}},
    {'M', {"Emask1", "Emask2", "Emask3", "Emask4"}},
    {'C', {"Eclk1", "Eclk2", "Eclk3", "Eclk4"}},
    {'S', {"Esvr1", "Esvr2", "Esvr3", "Esvr4"}},
};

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
    const auto text = [&](const char* field, std::string value) {
        out.push_back({FieldAssignment::Kind::Text, field, std::move(value), 0});
    };
    const auto index = [&](const char* field, std::int32_t value) {
        out.push_back({FieldAssignment::Kind::ItemIndex, field, {}, value});
    };
    const auto spin = [&](const char* field, std::int32_t value) {
        out.push_back({FieldAssignment::Kind::SpinValue, field, {}, value});
    };
    const auto after = [&](std::size_t p) { return TextAt(reply, p + 1, reply.size()); };
    const auto timeOfDay = [&](std::size_t p, const char* s, const char* m, const char* h) {
        const std::int32_t seconds = LenientStrToInt(after(p));
        spin(s, seconds % 60);
        spin(m, (seconds / 60) % 60);
        spin(h, (seconds / 3600) % 24);
    };

    try {
        for (const Address& a : kAddresses) {
            if (const auto p = Find(reply, limit, a.letter)) {
                for (std::size_t g = 0; g < 4; ++g) {
                    const std::size_t from = *p + 1 + 3 * g;
                    text(a.fields[g], TextAt(reply, from, from + 3));
                }
            }
        }
        if (const auto p = Find(reply, limit, 'T'))
            index("CBSecErr", IndexOrNone(std::int64_t{StrToInt(after(*p))} + 99));
        if (const auto p = Find(reply, limit, 'N')) text("Esync", after(*p));
        if (const auto p = Find(reply, limit, 'D')) text("Edcf", after(*p));
        if (const auto p = Find(reply, limit, 'Z'))
            index("CBTzone", IndexOrNone(std::int64_t{StrToInt(after(*p))} + 12));
        if (const auto p = Find(reply, limit, 'H'))
            timeOfDay(*p, "CSpinESDT", "CSpinEMDT", "CSpinEHDT");
        if (const auto p = Find(reply, limit, 'L'))
            timeOfDay(*p, "CSpinESNT", "CSpinEMNT", "CSpinEHNT");
        if (const auto p = Find(reply, limit, 'X'))
            index("CBTimeInt", IndexOrNone(StrToInt(after(*p))));
        if (const auto p = Find(reply, limit, 'Y'))
            index("CBDateInt", IndexOrNone(StrToInt(after(*p))));
    } catch (const ConversionError& e) {
        result.error = e;
    }
    return result;
}

}  // namespace ntp
