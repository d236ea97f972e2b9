#include "fleet/Exchange.h"

#include <algorithm>

#include "fleet/ReplyMatch.h"
#include "platform/Wipe.h"
#include "protocol/Extraction.h"
#include "protocol/Frames.h"

namespace fleet {

std::string Request::Name() const {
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

void Wipe(ntp::ExchangeState& state) {
    platform::Wipe(state.SendBuf.data(), state.SendBuf.size());
    platform::Wipe(state.RecvBuf.data(), state.RecvBuf.size());
    platform::Wipe(state.ReplyCopy.data(), state.ReplyCopy.size());
    platform::Wipe(state.CurPassword.data(), state.CurPassword.size());
    platform::Wipe(state.NewPassword.data(), state.NewPassword.size());
}

void Wipe(Bytes& bytes) {
    platform::Wipe(bytes.data(), bytes.size());
}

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
            std::array<std::string, kParameterCount> payloads;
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
        case Operation::ChangePassword: {
            ntp::SetPassword(state.NewPassword, request.newPassword);
            // The payload is the new password: wiped once it is in the frame.
            std::string payload = ntp::EncodePassword(request.newPassword);
            ntp::BuildCommandFrame(state, ntp::KindByte(ntp::Command::Password, nv),
                                   ntp::Command::Password, payload);
            platform::Wipe(payload.data(), payload.size());
            break;
        }
    }
}

Bytes FrameBytes(const Request& request, ntp::Link link) {
    ntp::ExchangeState state;
    Prepare(state, request);
    const std::size_t n =
        link == ntp::Link::Lan ? ntp::CompleteLanFrame(state) : ntp::CompleteSerialFrame(state);
    Bytes frame(state.SendBuf.begin(), state.SendBuf.begin() + static_cast<std::ptrdiff_t>(n));
    Wipe(state);
    return frame;
}

namespace {

// Judge, with the match of the bytes when they were matched before (on the LAN before the
// datagram is taken in): a read-all's records are read once, by the match.
Judgement JudgeMatched(ntp::ExchangeState& state, const Request& request, ntp::Link link,
                       const ntp::SerialWriteResult& lastWrite, ReplyMatch* matched) {
    if (!state.ReplyFlag) return {Outcome::NoAnswer, "no reply", std::nullopt};
    // The serial line's bytes are judged only when they answer the request.
    ReplyMatch match;
    if (link == ntp::Link::Serial) {
        match = MatchReply(request, link, state.RecvBuf);
        if (!match) return {Outcome::NoAnswer, "no reply (passed over: " + match.why + ")", {}};
        matched = &match;
    }
    using Kind = ntp::ExchangeOutcome::Kind;
    const ntp::ExchangeOutcome outcome = ntp::EvaluateExchange(state, link, lastWrite);
    const std::uint32_t n = state.ReplyLen;
    Judgement j;
    if (outcome.WentThrough()) {
        j.outcome = Outcome::Ok;
        j.detail = request.Name();
        if (request.operation == Operation::ChangePassword && link == ntp::Link::Lan &&
            outcome.kind != Kind::PasswordChanged) {
            j.outcome = Outcome::Refused;
            j.detail = "the clock did not take the new password";
        }
    } else if (outcome.kind == Kind::WrongPassword) {
        j.outcome = Outcome::WrongPassword;
        j.detail = "the clock refused the write password";
    } else {
        j.outcome = Outcome::BadReply;
        j.detail = request.Name() + ": unexpected reply of " + std::to_string(n) + " bytes";
    }
    if (j.outcome == Outcome::Ok && request.operation == Operation::SetDefaults) {
        // The values the clock says it holds now: the command compares them with the factory's.
        ReadAllReading reading = ReadNetworkGroup(link, state.RecvBuf);
        if (reading.problem) return {Outcome::BadReply, std::move(*reading.problem), {}, {}, {}};
        j.values = std::move(reading.values);
    }
    if (j.outcome == Outcome::Ok && request.operation == Operation::ReadAll) {
        // The reply read once: its values, or why they are not the clock's.
        ReadAllReading reading = matched && matched->readAll ? std::move(*matched->readAll)
                                                             : ReadReadAll(link, state.RecvBuf);
        if (reading.problem) {
            Judgement bad{Outcome::BadReply, std::move(*reading.problem), std::nullopt, {}, {}};
            // Values, some outside their ranges: a write that gives those may still mend the
            // clock.
            if (!reading.outOfRange.empty() && reading.values) {
                bad.outOfRange = std::move(reading.outOfRange);
                bad.heldOutOfRange = std::move(reading.values);
            }
            return bad;
        }
        j.values = std::move(reading.values);
    }
    return j;
}

}  // namespace

Judgement Judge(ntp::ExchangeState& state, const Request& request, ntp::Link link,
                const ntp::SerialWriteResult& lastWrite) {
    return JudgeMatched(state, request, link, lastWrite, nullptr);
}

std::optional<Judgement> JudgeDatagram(const Request& request, ByteView datagram,
                                       std::string* passedOver) {
    if (datagram.empty()) return std::nullopt;  // no reply at all
    // One malformed datagram ends no wait: one longer than the link takes, or cut short (every
    // reply of the clock's, a refusal included, ends in the end byte), is passed over and the
    // reply that follows it is taken.
    const auto malformed = [&](const char* what) {
        if (passedOver)
            *passedOver = "a datagram of " + std::to_string(datagram.size()) + " bytes" + what;
        return std::nullopt;
    };
    if (datagram.size() > ntp::kLanLink.longestDatagram) return malformed("");
    if (datagram.back() != ntp::kEndByte) return malformed(" that does not end in the end byte");
    ReplyMatch match = MatchReply(request, ntp::Link::Lan, datagram);
    if (!match) {
        if (passedOver) *passedOver = std::move(match.why);
        return std::nullopt;
    }
    ntp::ExchangeState state;
    Prepare(state, request);
    state.SentTotal = static_cast<std::uint32_t>(ntp::CompleteLanFrame(state));
    ntp::TakeLanDatagram(state, datagram);
    Judgement j = JudgeMatched(state, request, ntp::Link::Lan, {}, &match);
    Wipe(state);
    return j;
}

}  // namespace fleet
