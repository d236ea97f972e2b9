/*
 * Plays the part of one clock: takes a request frame from the UDP or the serial side and gives
 * back the reply bytes with a line of text saying what was done. Respond picks the path for the
 * link, Decoded splits the frame into kind byte, letter and payload, and Apply hands the command
 * to the method that changes the stored values. Parameters and password are held twice, as working
 * and as non-volatile text: read replies and the password check use the working copy, and
 * PowerCycle overwrites it with the non-volatile one. An answer without bytes means that the clock
 * stays silent. The hex formatting at the end serves the log and hides password bytes.
 */
#include "ClockModel.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "protocol/FrameTrace.h"
#include "protocol/LinkFacts.h"
#include "protocol/Password.h"
#include "protocol/PayloadValues.h"
#include "protocol/SafeText.h"
#include "protocol/TimeOfDay.h"

namespace ntpsim {

namespace {

constexpr std::uint8_t kStart = ntp::kReplyStartByte;
constexpr std::uint8_t kEnd = ntp::kEndByte;
using ntp::kVolatileKind;
using ntp::kWriteAllKind;
constexpr std::size_t kTrailerLength = ntp::kLanTrailerLength;  // 'V', password field, 0xFF
constexpr std::size_t kPasswordLength = ntp::kPasswordMaxLength;
// The network parameters lead the table; set defaults resets them.
constexpr std::size_t kNetworkCount = ntp::GroupSize(ntp::ParameterGroup::Network);
// Put in place of the trailer's 'V' in an echo, which is how a reply tells that the password was
// wrong or its change refused.
constexpr char kWrongPasswordMark = 'E';

using ntp::kParameters;

std::optional<std::size_t> ParameterIndex(char letter) {
    return ntp::ParameterIndex(letter);
}

char Letter(std::size_t index) {
    return static_cast<char>(kParameters[index].command);
}

// The value in its one written form ("-00" is written "+00"), or nothing for a text that the
// parameter's encoding cannot hold.
// The highest value the clock takes is the row's clockMax (of each octet for an address).
std::optional<std::string> Canonical(const ntp::ParameterRow& row, std::string_view payload) {
    const std::optional<ntp::PayloadNumbers> read = ntp::ReadPayload(row, payload);
    // Only signed parameters reach below zero, and by as much as above it: a clockMax of 12 would
    // admit -12 to 12.
    const std::int64_t lowest = row.encoding == ntp::Encoding::Signed ? -row.clockMax : 0;
    if (!read || !read->Within(lowest, row.clockMax)) return std::nullopt;
    if (row.encoding != ntp::Encoding::Signed) return std::string(payload);
    // The sign is rebuilt from the number rather than copied, so that zero has one spelling; the
    // digits after it stay as they came.
    return (payload[0] == '-' && read->numbers[0] != 0 ? "-" : "+") +
           std::string(payload.substr(1));
}

// A value for the description line: addresses dotted, times of day with their clock time.
std::string Display(std::size_t index, const std::string& value) {
    if (kParameters[index].encoding == ntp::Encoding::Address) {
        return value.substr(0, 3) + '.' + value.substr(3, 3) + '.' + value.substr(6, 3) + '.' +
               value.substr(9, 3);
    }
    const std::optional<ntp::PayloadNumbers> read = ntp::ReadPayload(kParameters[index], value);
    if (kParameters[index].encoding == ntp::Encoding::TimeOfDay && read) {
        return value + " (" + ntp::FormatTimeOfDay(read->numbers[0]) + ")";
    }
    return value;
}

std::string Hex(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

const char* Memory(bool nonVolatile) {
    return nonVolatile ? "non-volatile" : "volatile";
}

// A view into the caller's bytes, not a copy: it must not outlive them. Decoded copies what it
// keeps into strings.
std::string_view Text(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Bytes after the end byte are not looked at, so a read-all with a trailer behind it counts as
// well.
bool IsReadAllRequest(ByteView d) {
    return d.size() >= 5 && d[0] == ntp::kReadAllKind && d[1] == '0' && d[2] == '0' &&
           d[3] == 'A' && d[4] == kEnd;
}

// A UDP request ends in the trailer 'V', password field, 0xFF, right after its frame's end byte.
bool HasTrailer(ByteView d) {
    const std::size_t n = d.size();
    // The length test comes first because the indexes after it would wrap below zero on a short
    // datagram. Five bytes are the least a frame has: kind, two address bytes, letter and end
    // byte.
    return n >= 5 + kTrailerLength && d[n - kTrailerLength] == ntp::kTrailerMark &&
           d[n - 1] == kEnd && d[n - kTrailerLength - 1] == kEnd;
}

// The reply to a write is the request itself with the start byte in place of the kind byte. The
// request must not be empty; a frame that Decoded has recognised has at least four bytes.
Bytes Echo(ByteView request) {
    Bytes reply(request.begin(), request.end());
    reply[0] = kStart;
    return reply;
}

// Needs a request that ends in a trailer, as the mark's place is counted back from the end;
// without one it would overwrite a byte of the frame or index out of range.
Bytes EchoMarked(ByteView request) {
    Bytes reply = Echo(request);
    reply[reply.size() - kTrailerLength] = kWrongPasswordMark;
    return reply;
}

void AppendRecord(Bytes& out, std::size_t index, const std::string& value) {
    out.push_back(static_cast<std::uint8_t>(Letter(index)));
    out.insert(out.end(), value.begin(), value.end());
    out.push_back(kEnd);
}

}  // namespace

// A request frame as the clock understands it (the frame without end byte and trailer).
struct ClockModel::Decoded {
    enum What { Unknown, ReadAll, Parameter, WriteAll, Password, SetDefaults } what = Unknown;
    // True for any kind byte but the volatile one; whether the kind belongs to the command at all
    // is told by kindFits.
    bool nonVolatile = false;
    bool kindFits = true;  // the kind byte is one that the command is sent with
    std::uint8_t kind = 0;
    char letter = 0;
    std::string payload;
    std::vector<std::pair<char, std::string>> records;  // write-all
    std::string problem;                                // why Unknown

    explicit Decoded(ByteView body);
    std::string Name() const;

  private:
    void DecodeRecords(std::string_view content);
    void DecodeSingle();
};

ClockModel::Decoded::Decoded(ByteView body) {
    // Four bytes are the least that can be decoded: the kind byte, the address "00" and the
    // command letter.
    if (body.size() < 4 || body[1] != '0' || body[2] != '0') {
        problem = "not a command frame";
        return;
    }
    kind = body[0];
    nonVolatile = kind != kVolatileKind;
    letter = static_cast<char>(body[3]);
    const std::string_view content = Text(body.subspan(3));
    // Both callers strip the closing end byte first, so an end byte still found here separates
    // records. That is how a volatile write-all is told from a single volatile write, as the two
    // share a kind byte.
    if (kind == kWriteAllKind || content.find(static_cast<char>(kEnd)) != std::string_view::npos) {
        DecodeRecords(content);
    } else {
        payload = std::string(content.substr(1));
        DecodeSingle();
    }
}

void ClockModel::Decoded::DecodeRecords(std::string_view content) {
    if (kind != kWriteAllKind && kind != kVolatileKind) {
        problem = "kind byte " + Hex(kind) + " with several records";
        return;
    }
    what = WriteAll;
    std::size_t from = 0;
    // The <= matters for content that ends in an end byte: one of 14 characters with its end byte
    // at 13 gives a record from 0 to 13, then an empty one at 14, kept with the letter '\0'.
    // Without that last end byte, from moves to size + 1 and the loop ends.
    while (from <= content.size()) {
        const std::size_t end =
            std::min(content.find(static_cast<char>(kEnd), from), content.size());
        const std::string_view record = content.substr(from, end - from);
        records.emplace_back(record.empty() ? '\0' : record[0],
                             std::string(record.empty() ? record : record.substr(1)));
        from = end + 1;
    }
}

void ClockModel::Decoded::DecodeSingle() {
    const auto command = static_cast<ntp::Command>(letter);
    // Expects kind, letter and payload to be set already. The order of tests sorts by letter
    // first; read-all is the one command whose kind byte decides whether it is known at all.
    if (ParameterIndex(letter)) {
        what = Parameter;
    } else if (command == ntp::Command::Password) {
        what = Password;
    } else if (command == ntp::Command::SetDefaults) {
        what = SetDefaults;
    } else if (command == ntp::Command::ReadAll && kind == ntp::kReadAllKind) {
        what = ReadAll;
        return;
    } else {
        problem = "unknown command " + Hex(static_cast<std::uint8_t>(letter));
        return;
    }
    // A wrong kind byte does not make the command Unknown: Apply still echoes such a request but
    // changes nothing, whereas an unknown command gets no reply.
    kindFits = kind == ntp::KindByte(command, true) || kind == ntp::KindByte(command, false);
}

std::string ClockModel::Decoded::Name() const {
    switch (what) {
        case ReadAll:
            return "read-all";
        case Parameter:
            return std::string("write ") + letter;
        case WriteAll:
            return "write-all";
        case Password:
            return "password change";
        case SetDefaults:
            return "set defaults";
        case Unknown:
            break;
    }
    return problem;
}

// Both memories start from the table's default payloads, so a power cycle before any write changes
// no parameter.
ClockModel::ClockModel() {
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        const std::string initial(kParameters[i].defaultPayload);
        parameters_[i] = {initial, initial};
    }
}

Answer ClockModel::Respond(SimLink link, ByteView request) {
    return link == SimLink::Udp ? RespondUdp(request) : RespondSerial(request);
}

Answer ClockModel::RespondUdp(ByteView datagram) {
    // Tested before trailer and password, so reading needs neither.
    if (IsReadAllRequest(datagram)) return {ReadAllUdp(), "read-all"};
    const bool trailer = HasTrailer(datagram);
    if (!trailer && !acceptAnyPassword_) return {{}, "no password trailer: not answered"};
    ByteView frame = trailer ? datagram.first(datagram.size() - kTrailerLength) : datagram;
    // Decoded takes the frame without its end byte; left in place, it would make a single write
    // look like several records.
    if (!frame.empty() && frame.back() == kEnd) frame = frame.first(frame.size() - 1);
    const Decoded command(frame);
    // Decided before the password is compared: a frame that is not understood stays unanswered
    // whether or not its password is right.
    if (command.what == Decoded::Unknown) return {{}, command.problem + ": not answered"};
    // Dropping the trailer's first byte skips the 'V', and taking kPasswordLength bytes of the
    // rest leaves out the closing 0xFF.
    const std::string_view field =
        trailer ? Text(datagram.last(kTrailerLength - 1).first(kPasswordLength)) : "";
    if (!acceptAnyPassword_ && field != ntp::EncodePassword(password_.working)) {
        // EchoMarked has its trailer here: a datagram without one has already returned, unless any
        // password is accepted, and then this branch is not entered.
        return {EchoMarked(datagram), "wrong password: " + command.Name() + " not taken"};
    }
    return Apply(command, datagram, SimLink::Udp);
}

Answer ClockModel::RespondSerial(ByteView frame) {
    // The end byte is optional on input: it is stripped if present and put back below, so the echo
    // ends in one either way. No password is checked on this link.
    if (!frame.empty() && frame.back() == kEnd) frame = frame.first(frame.size() - 1);
    const Decoded command(frame);
    if (command.what == Decoded::Unknown) return {{}, command.problem + ": not answered"};
    Bytes whole(frame.begin(), frame.end());
    whole.push_back(kEnd);
    return Apply(command, whole, SimLink::Serial);
}

// Takes the whole request, end byte and trailer included, since the echo repeats it. On UDP the
// password check must already have passed.
Answer ClockModel::Apply(const Decoded& command, ByteView request, SimLink link) {
    const bool udp = link == SimLink::Udp;
    const bool trailer = udp && HasTrailer(request);
    if (!command.kindFits) {
        return {Echo(request), command.Name() + ": kind byte " + Hex(command.kind) +
                                   " does not belong to it, not taken"};
    }
    switch (command.what) {
        case Decoded::ReadAll:
            return {udp ? ReadAllUdp() : SingleFrames(parameters_.size()), "read-all"};
        case Decoded::Parameter:
            // The echo is the same whether Take stores the value or refuses it; the difference
            // shows in the text, and to a client on reading back.
            return {Echo(request), Take(command.letter, command.payload, command.nonVolatile)};
        case Decoded::WriteAll:
            return {Echo(request), TakeWriteAll(command)};
        case Decoded::Password:
            return ChangePassword(command, request, trailer);
        case Decoded::SetDefaults:
            return SetDefaults(command, request, link);
        case Decoded::Unknown:
            break;
    }
    return {{}, command.problem + ": not answered"};
}

// With refusePasswordChange_ set, a request with a trailer gets the same marked echo as a wrong
// password, though its own password may have been right.
Answer ClockModel::ChangePassword(const Decoded& command, ByteView request, bool trailer) {
    if (refusePasswordChange_) {
        return {trailer ? EchoMarked(request) : Echo(request),
                "password change refused: password kept"};
    }
    return {Echo(request), TakePassword(command.payload, command.nonVolatile)};
}

Answer ClockModel::SetDefaults(const Decoded& command, ByteView request, SimLink link) {
    // The reset has to come before the reply is built, because the reply reports the working
    // values.
    ResetNetwork(command.nonVolatile);
    const bool trailer = link == SimLink::Udp && HasTrailer(request);
    return {
        SetDefaultsReply(link, trailer ? request.last(kTrailerLength) : ByteView()),
        std::string("set defaults ") + Memory(command.nonVolatile) + ": network parameters reset"};
}

std::string ClockModel::Take(char letter, std::string_view payload, bool nonVolatile) {
    // Dereferenced without a test: Decoded sets Parameter only for letters that ParameterIndex
    // knows.
    const std::size_t index = *ParameterIndex(letter);
    const std::optional<std::string> value = Canonical(kParameters[index], payload);
    if (!value) {
        return std::string("write ") + letter + " '" + ntp::SafeText(payload, '?') + "' " +
               Memory(nonVolatile) + ": value not understood, not taken";
    }
    // Working memory is written in either case, the non-volatile copy only on request; a volatile
    // write therefore lasts until PowerCycle.
    parameters_[index].working = *value;
    if (nonVolatile) parameters_[index].nonVolatile = *value;
    return std::string("write ") + letter + ' ' + Display(index, *value) + ' ' +
           Memory(nonVolatile);
}

// Records are judged one by one, so a bad one does not hold back the others. With twelve records
// of which one is out of range, eleven are stored, and that letter is listed both as not
// understood and as not taken.
std::string ClockModel::TakeWriteAll(const Decoded& command) {
    std::array<bool, ntp::kParameterCount> taken{};
    std::string refused;
    for (const auto& [letter, payload] : command.records) {
        const std::optional<std::size_t> index = ParameterIndex(letter);
        std::optional<std::string> value;
        if (index) value = Canonical(kParameters[*index], payload);
        if (!value) {
            refused += std::string(refused.empty() ? "" : ", ") + ntp::SafeText({&letter, 1}, '?');
            continue;
        }
        // Flags rather than a counter, so a letter sent twice counts once; the later valid record
        // overwrites the earlier.
        taken[*index] = true;
        parameters_[*index].working = *value;
        if (command.nonVolatile) parameters_[*index].nonVolatile = *value;
    }
    std::string missing;
    int count = 0;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        count += taken[i];
        if (!taken[i]) missing += std::string(missing.empty() ? "" : ", ") + Letter(i);
    }
    std::string text = std::string("write-all ") + Memory(command.nonVolatile) + ": " +
                       std::to_string(count) + " of " + std::to_string(ntp::kParameterCount) +
                       " values taken";
    if (!refused.empty()) text += "; not understood: " + refused;
    if (!missing.empty()) text += "; not taken: " + missing;
    return text;
}

std::string ClockModel::TakePassword(std::string_view payload, bool nonVolatile) {
    // A payload of any other length becomes an empty view here and is refused below. The field is
    // padded with spaces, which are cut off before the rule is applied, so a password cannot keep
    // spaces at its end.
    std::string_view password = payload.size() == kPasswordLength ? payload : std::string_view();
    while (!password.empty() && password.back() == ' ') password.remove_suffix(1);
    if (payload.size() != kPasswordLength || !ntp::FitsPasswordRule(password)) {
        return "password change: new password not understood, not taken";
    }
    password_.working = std::string(password);
    if (nonVolatile) password_.nonVolatile = password_.working;
    // Once a password has been taken, later UDP writes must carry it, even if any was accepted
    // before.
    acceptAnyPassword_ = false;
    return std::string("password change ") + Memory(nonVolatile) + ": new password taken";
}

// Relies on the network parameters being the first kNetworkCount rows of the table; the password
// and the other parameters stay as they are.
void ClockModel::ResetNetwork(bool nonVolatile) {
    for (std::size_t i = 0; i < kNetworkCount; ++i) {
        const std::string initial(kParameters[i].defaultPayload);
        parameters_[i].working = initial;
        if (nonVolatile) parameters_[i].nonVolatile = initial;
    }
}

Bytes ClockModel::ReadAllUdp() const {
    // One lead for the whole reply, with the records following in table order; the serial form
    // made by SingleFrames repeats the lead before each record.
    Bytes reply = {kStart, '0', '0'};
    reply.reserve(ntp::kLanReadAllReply);
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        AppendRecord(reply, i, parameters_[i].working);
    }
    return reply;
}

Bytes ClockModel::ReadAllReply(SimLink link) const {
    return link == SimLink::Udp ? ReadAllUdp() : SingleFrames(parameters_.size());
}

// UDP: the four network records in the read-all layout, then the trailer; serial: the four
// network frames.
Bytes ClockModel::SetDefaultsReply(SimLink link, ByteView trailer) const {
    if (link == SimLink::Serial) return SingleFrames(kNetworkCount);
    Bytes reply = ReadAllUdp();
    // Cuts the full read-all down to its lead and network records, which works because these come
    // first and have fixed widths. An empty trailer then adds nothing.
    reply.resize(ntp::kFrameLead + ntp::ParametersLength(ntp::kLanFraming, true));
    reply.insert(reply.end(), trailer.begin(), trailer.end());
    return reply;
}

// Recognises a read-all without changing the model. The serial side goes through Decoded, so there
// the end byte may be missing.
bool ClockModel::IsReadAll(SimLink link, ByteView request) {
    if (link == SimLink::Udp) return IsReadAllRequest(request);
    if (!request.empty() && request.back() == kEnd) request = request.first(request.size() - 1);
    return Decoded(request).what == Decoded::ReadAll;
}

Bytes ClockModel::SingleFrames(std::size_t count) const {
    Bytes reply;
    for (std::size_t i = 0; i < count; ++i) {
        reply.insert(reply.end(), {kStart, '0', '0'});
        AppendRecord(reply, i, parameters_[i].working);
    }
    return reply;
}

// Undoes whatever was written as volatile, a password change included. acceptAnyPassword_ is left
// alone.
void ClockModel::PowerCycle() {
    for (Stored& p : parameters_) p.working = p.nonVolatile;
    password_.working = password_.nonVolatile;
}

// Sets both memories, so the password survives a power cycle; one that breaks the rule leaves the
// old one in place. It does not clear acceptAnyPassword_, and while that is set the password is
// not asked for.
bool ClockModel::SetWritePassword(std::string_view password) {
    if (!ntp::FitsPasswordRule(password)) return false;
    password_ = {std::string(password), std::string(password)};
    return true;
}

// Stores the text as given, without the range check and rewriting of Canonical, so the caller must
// pass it in the form and width that the replies should carry.
bool ClockModel::SetValue(ntp::Command parameter, std::string_view value) {
    const auto index = ParameterIndex(static_cast<char>(parameter));
    if (!index) return false;
    parameters_[*index] = {std::string(value), std::string(value)};
    return true;
}

const std::string& ClockModel::Working(ntp::Command parameter) const {
    // A static empty string gives the returned reference something to refer to when the command is
    // not a parameter.
    static const std::string none;
    const auto index = ParameterIndex(static_cast<char>(parameter));
    return index ? parameters_[*index].working : none;
}

const std::string& ClockModel::NonVolatile(ntp::Command parameter) const {
    static const std::string none;
    const auto index = ParameterIndex(static_cast<char>(parameter));
    return index ? parameters_[*index].nonVolatile : none;
}

std::vector<bool> PasswordBytes(ByteView bytes) {
    return ntp::trace::PasswordBytes(bytes);
}

// Hidden bytes become one '*' each, and a run of them has no spaces inside: 56 31 32 FF with the
// middle two hidden gives "56 ** FF". Bytes beyond the end of hidden are shown in clear, so its
// length should match.
void AppendHex(std::string& out, ByteView bytes, const std::vector<bool>& hidden) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Written through a pointer into room for the longest text, cut to size at the end: the log
    // formats every byte of every exchange.
    const std::size_t at = out.size();
    // Three characters a byte is the most needed: a space and two digits. The pointer is taken
    // only after this resize, which may move the string's storage.
    out.resize(at + bytes.size() * 3);
    char* const begin = out.data() + at;
    char* p = begin;
    bool previousHidden = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool secret = i < hidden.size() && hidden[i];
        if (i > 0 && !(secret && previousHidden)) *p++ = ' ';
        if (secret) {
            *p++ = '*';
        } else {
            *p++ = kDigits[bytes[i] >> 4];
            *p++ = kDigits[bytes[i] & 0x0F];
        }
        previousHidden = secret;
    }
    // Cuts off the room not used: the first byte has no space before it and hidden bytes take
    // fewer characters. In the example above, 8 of 12 remain.
    out.resize(at + static_cast<std::size_t>(p - begin));
}

std::string FormatHex(ByteView bytes, const std::vector<bool>& hidden) {
    std::string out;
    AppendHex(out, bytes, hidden);
    return out;
}

}  // namespace ntpsim
