/*
 * Turns a request into the bytes of a frame, and a reply into a judgement. Prepare fills an
 * exchange state from the request, and FrameBytes completes that state for a link and copies the
 * frame out. On the way back JudgeDatagram builds the same state again, puts the datagram into it
 * and hands it to Judge, which a caller holding a state of its own can also call directly. States
 * made here hold passwords, so they are wiped before they go out of scope.
 */
#include "Exchange.h"

#include <string.h>

#include <algorithm>

#include "ReadAllValues.h"
#include "protocol/Extraction.h"
#include "protocol/Frames.h"

namespace cli {

namespace {

// A datagram the LAN link reads (longer ones are refused before they are read).
constexpr std::size_t kLongestDatagram = 1023;
// The reply's trailer: the mark ('V' taken, 'E' refused password), password field, 0xFF.
constexpr std::uint32_t kTrailerLength = 10;
constexpr std::uint8_t kWrongPasswordMark = 'E';

// The verdict gives its result as display text, so success means that panel1 equals one of the two
// success texts made for this same reply length. Any other text counts as a failure in Judge.
bool Succeeded(const ntp::Verdict& verdict, const ntp::ExchangeState& state) {
    return verdict.panel1 == ntp::ReceivedOkText(state.ReplyLen) ||
           verdict.panel1 == ntp::SentOkText(state.ReplyLen);
}

}  // namespace

std::string Request::Name() const {
    // There is no default case, so that a compiler can warn when a new operation is left out; the
    // empty string below is for a value outside the enumeration.
    switch (operation) {
        case Operation::ReadAll:
            return "read-all";
        case Operation::WriteOne:
            return std::string("write ") + kParameters[parameter].key;
        case Operation::WriteAll:
            return "write-all";
        case Operation::SetDefaults:
            return "set-defaults";
        case Operation::ChangePassword:
            return "password change";
    }
    return {};
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ok:
            return "ok";
        case Outcome::WrongPassword:
            return "wrong password";
        case Outcome::NoAnswer:
            return "no answer";
        case Outcome::BadReply:
            return "bad reply";
        case Outcome::Refused:
            return "refused";
        case Outcome::NotStarted:
            return "not started";
        case Outcome::Interrupted:
            return "interrupted";
        case Outcome::Unknown:
            return "unknown";
    }
    return "";
}

// Overwrites the contents of the five buffers that can hold a password or a frame carrying one.
// Lengths and flags stay as they were, so a wiped state is not a fresh one.
void Wipe(ntp::ExchangeState& state) {
    // explicit_bzero: a clearing the compiler may not leave out because nothing reads it after.
    explicit_bzero(state.SendBuf.data(), state.SendBuf.size());
    explicit_bzero(state.RecvBuf.data(), state.RecvBuf.size());
    explicit_bzero(state.ReplyCopy.data(), state.ReplyCopy.size());
    explicit_bzero(state.CurPassword.data(), state.CurPassword.size());
    explicit_bzero(state.NewPassword.data(), state.NewPassword.size());
}

void Wipe(Bytes& bytes) {
    explicit_bzero(bytes.data(), bytes.size());
}

// Expects a fresh state: it sets the flags of its own operation and does not clear those of
// another. A write needs its values present, because value() throws on an empty optional; WriteOne
// needs the one at request.parameter, WriteAll all of them.
void Prepare(ntp::ExchangeState& state, const Request& request) {
    ntp::SetPassword(state.CurPassword, request.password);
    const bool nv = request.nonVolatile;
    switch (request.operation) {
        case Operation::ReadAll:
            state.ReadAllActive = 1;
            state.DecodePending = 1;
            ntp::BuildCommandFrame(state, ntp::KindByte(ntp::Command::ReadAll, nv),
                                   ntp::Command::ReadAll, "");
            break;
        case Operation::WriteOne: {
            const ntp::Command command = kParameters[request.parameter].command;
            ntp::BuildCommandFrame(
                state, ntp::KindByte(command, nv), command,
                Payload(request.parameter, request.values.values[request.parameter].value()));
            break;
        }
        case Operation::WriteAll: {
            std::array<std::string, 12> payloads;
            for (std::size_t i = 0; i < kParameterCount; ++i) {
                payloads[i] = Payload(i, request.values.values[i].value());
            }
            state.WriteAllActive = 1;
            ntp::BuildWriteAllFrame(state, ntp::WriteAllKindByte(nv), payloads);
            break;
        }
        case Operation::SetDefaults:
            state.DefaultsActive = 1;
            ntp::BuildCommandFrame(state, ntp::KindByte(ntp::Command::SetDefaults, nv),
                                   ntp::Command::SetDefaults, "");
            break;
        case Operation::ChangePassword:
            // The new password goes to two places: plain into the state, and encoded as the
            // payload of the frame. The current one was set above, as for the other operations.
            ntp::SetPassword(state.NewPassword, request.newPassword);
            ntp::BuildCommandFrame(state, ntp::KindByte(ntp::Command::Password, nv),
                                   ntp::Command::Password,
                                   ntp::EncodePassword(request.newPassword));
            break;
    }
}

Bytes FrameBytes(const Request& request, ntp::Link link) {
    ntp::ExchangeState state;
    Prepare(state, request);
    const std::size_t n =
        link == ntp::Link::Lan ? ntp::CompleteLanFrame(state) : ntp::CompleteSerialFrame(state);
    // Only the first n bytes of SendBuf belong to the frame. They are copied out before Wipe,
    // which zeroes the buffer.
    Bytes frame(state.SendBuf.begin(), state.SendBuf.begin() + static_cast<std::ptrdiff_t>(n));
    Wipe(state);
    return frame;
}

// Tests in a fixed order: no reply, success, the password mark, then anything else as a bad reply.
// A success can still be taken back, by an unconfirmed password change or by values that do not
// decode.
Judgement Judge(ntp::ExchangeState& state, const Request& request, ntp::Link link,
                const ntp::SerialWriteResult& lastWrite) {
    if (!state.ReplyFlag) return {Outcome::NoAnswer, "no reply", std::nullopt};
    const ntp::Verdict verdict = ntp::EvaluateExchange(state, link, lastWrite);
    const std::uint32_t n = state.ReplyLen;
    Judgement j;
    if (Succeeded(verdict, state)) {
        j.outcome = Outcome::Ok;
        j.detail = request.Name();
        // Over the LAN a good reply to a password change is not enough: the verdict must also
        // confirm the new password, or the outcome becomes Refused.
        if (request.operation == Operation::ChangePassword && link == ntp::Link::Lan &&
            !verdict.passwordConfirmed) {
            j.outcome = Outcome::Refused;
            j.detail = "the clock did not take the new password";
        }
    } else if (link == ntp::Link::Lan && request.operation != Operation::ReadAll &&
               n > kTrailerLength && state.RecvBuf[n - kTrailerLength] == kWrongPasswordMark) {
        // The mark stands ten bytes from the end: in a reply of 30 bytes it is at index 20. Asking
        // for n above 10 first keeps the unsigned subtraction from wrapping on a short reply.
        j.outcome = Outcome::WrongPassword;
        j.detail = "the clock refused the write password";
    } else {
        j.outcome = Outcome::BadReply;
        j.detail = request.Name() + ": unexpected reply of " + std::to_string(n) + " bytes";
    }
    if (j.outcome == Outcome::Ok && request.operation == Operation::ReadAll) {
        // A reply can pass the verdict and still hold a value that does not parse. The ValueError
        // is caught here so that one clock's odd reply becomes its own BadReply and does not end
        // the run.
        try {
            j.values = ValuesFromDecoding(ntp::DecodeReadAllReply(state, link));
        } catch (const ValueError& e) {
            j.outcome = Outcome::BadReply;
            j.detail = e.what();
        }
    }
    return j;
}

// An empty datagram gives no judgement at all, which is different from a failed one.
std::optional<Judgement> JudgeDatagram(const Request& request, ByteView datagram) {
    if (datagram.empty()) return std::nullopt;
    // This must come before the copy into RecvBuf, since std::copy checks no bounds. A datagram of
    // 1023 bytes goes on; one of 1024 is a bad reply that names its length.
    if (datagram.size() > kLongestDatagram) {
        return Judgement{Outcome::BadReply,
                         "a datagram of " + std::to_string(datagram.size()) + " bytes",
                         std::nullopt};
    }
    ntp::ExchangeState state;
    // Rebuilds the state as it stood once the request was sent, with its passwords, flags and sent
    // length, so no state has to be kept for each target while replies are awaited.
    Prepare(state, request);
    state.SentTotal = static_cast<std::uint32_t>(ntp::CompleteLanFrame(state));
    std::copy(datagram.begin(), datagram.end(), state.RecvBuf.begin());
    // Without this flag Judge would return NoAnswer before looking at the bytes.
    state.ReplyFlag = 1;
    ntp::ExtractLanReply(state);
    Judgement j = Judge(state, request, ntp::Link::Lan, {});
    Wipe(state);
    return j;
}

}  // namespace cli
