#include "protocol/Frames.h"

#include <cstdio>

#include "protocol/Errors.h"
#include "protocol/SafeText.h"
#include "protocol/TimeOfDay.h"

namespace ntp {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A byte that would end the frame early (0x00 ends the text in SendBuf, 0xFF ends the frame).
void RequireFrameSafe(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b == 0x00 || b == kEndByte) {
            throw FrameError("значение содержит недопустимый символ");
        }
    }
}

void RequireAtMost(std::string_view text, std::size_t limit) {
    if (text.size() > limit) {
        throw FrameError("значение «" + SafeText(text, '?') + "» длиннее " + std::to_string(limit) +
                         " символов");
    }
}

// What LAN completion adds: end byte, 'V', 8-byte password field, 0xFF, terminator.
constexpr std::size_t kLanCompletion = 1 + kLanTrailerLength + 1;

// SendBuf must hold `extra` more bytes after the `length` bytes of the frame built so far.
void RequireRoom(std::size_t length, std::size_t extra) {
    if (length + extra > kSendBufSize) throw FrameError("кадр слишком длинный");
}

}  // namespace

std::uint8_t WriteAllKindByte(bool nonVolatile) {
    return nonVolatile ? kWriteAllKind : kVolatileKind;
}

std::uint8_t KindByte(Command command, bool nonVolatile) {
    if (command == Command::ReadAll) return kReadAllKind;
    if (!nonVolatile) return kVolatileKind;
    if (const ParameterRow* row = FindParameterRow(command)) return NonVolatileKind(row->group);
    if (command == Command::Password) return kPasswordKind;
    if (command == Command::SetDefaults) return kNetworkKind;
    return kVolatileKind;
}

std::string EncodeAddress(std::string_view octet1, std::string_view octet2, std::string_view octet3,
                          std::string_view octet4) {
    std::string payload;
    for (const std::string_view octet : {octet1, octet2, octet3, octet4}) {
        RequireAtMost(octet, 3);
        RequireFrameSafe(octet);
        payload.append(3 - octet.size(), '0');
        payload.append(octet);
    }
    return payload;
}

std::string EncodeSigned(std::string_view text) {
    // Accepted: "0", or a sign followed by up to two digits (a sign alone gives "+00" or "-00").
    const bool zero = text == "0";
    const bool signedNumber =
        !text.empty() && text.size() <= 3 && (text[0] == '+' || text[0] == '-') &&
        (text.size() < 2 || IsDigit(text[1])) && (text.size() < 3 || IsDigit(text[2]));
    if (!zero && !signedNumber) {
        throw FrameError("значение «" + SafeText(text, '?') +
                         "» должно быть 0 или знаком с одной-двумя цифрами, например +5 или -12");
    }
    std::string payload;
    payload += text[0] == '0' ? '+' : text[0];
    payload.append(3 - text.size(), '0');
    payload.append(text.substr(1));
    return payload;
}

std::string EncodeZeroPadded(std::string_view text, std::size_t width) {
    RequireAtMost(text, width);
    RequireFrameSafe(text);
    std::string payload(width - text.size(), '0');
    payload.append(text);
    return payload;
}

std::string EncodeTimeOfDay(int hours, int minutes, int seconds) {
    const std::int64_t value = JoinSeconds(hours, minutes, seconds);
    if (value < 0 || value > 99999) throw FrameError("время суток вне диапазона");
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05ld", static_cast<long>(value));
    return digits;
}

std::string EncodePassword(std::string_view password) {
    RequireAtMost(password, kPasswordMaxLength);
    RequireFrameSafe(password);
    std::string payload(password);
    payload.append(kPasswordMaxLength - password.size(), ' ');
    return payload;
}

void BuildCommandFrame(ExchangeState& state, std::uint8_t kind, Command command,
                       std::string_view payload) {
    RequireFrameSafe(payload);
    // 4 leading bytes and the payload, with room for what LAN completion adds.
    RequireRoom(4 + payload.size(), kLanCompletion);
    // A read-all that got no reply leaves its decoding pending; any other command ends it, so
    // that this command carries its password trailer and its reply is judged as its own.
    if (command != Command::ReadAll) state.DecodePending = 0;
    auto* out = state.SendBuf.data();
    std::size_t n = 0;
    out[n++] = kind;
    out[n++] = '0';
    out[n++] = '0';
    out[n++] = static_cast<std::uint8_t>(command);
    for (const char c : payload) out[n++] = static_cast<std::uint8_t>(c);
    out[n] = 0;
}

void BuildWriteAllFrame(ExchangeState& state, std::uint8_t kind,
                        const std::array<std::string, kParameterCount>& payloads) {
    std::size_t total = 3;
    for (const std::string& p : payloads) {
        RequireFrameSafe(p);
        total += 1 + p.size() + 1;
    }
    // The last record's separator is the end byte that completion adds; the trailer follows.
    RequireRoom(total - 1, kLanCompletion);
    state.DecodePending = 0;
    auto* out = state.SendBuf.data();
    std::size_t n = 0;
    out[n++] = kind;
    out[n++] = '0';
    out[n++] = '0';
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        if (i > 0) out[n++] = kEndByte;
        out[n++] = static_cast<std::uint8_t>(kParameterOrder[i]);
        for (const char c : payloads[i]) out[n++] = static_cast<std::uint8_t>(c);
    }
    out[n] = 0;
}

std::size_t FrameLength(const ExchangeState& state) {
    std::size_t n = 0;
    while (n < kSendBufSize && state.SendBuf[n] != 0) ++n;
    return n;
}

std::size_t CompleteSerialFrame(ExchangeState& state) {
    const std::size_t n = FrameLength(state);
    RequireRoom(n, 2);  // end byte and terminator
    state.SendBuf[n] = kEndByte;
    state.SendBuf[n + 1] = 0;
    return n + 1;
}

std::size_t CompleteLanFrame(ExchangeState& state) {
    std::size_t n = FrameLength(state);
    const bool trailer = !state.DecodePending;
    // Everything that can refuse the frame comes before the first byte is written.
    const std::string field = trailer ? EncodePassword(PasswordText(state.CurPassword)) : "";
    RequireRoom(n, trailer ? kLanCompletion : 2);
    state.SendBuf[n++] = kEndByte;
    if (trailer) {
        state.SendBuf[n++] = kTrailerMark;
        for (const char c : field) state.SendBuf[n++] = static_cast<std::uint8_t>(c);
        state.SendBuf[n++] = kEndByte;
    }
    state.SendBuf[n] = 0;
    return n;
}

}  // namespace ntp
