#pragma once
// One exchange with a clock as the tool makes it: the request frame, built by the protocol's
// frame builder and completed for the link, and the judging of what came back, by the protocol's
// extraction, evaluation and read-all decoding. Standard C++ only, no I/O.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fleet/Boxed.h"
#include "fleet/Parameters.h"
#include "protocol/Evaluation.h"
#include "protocol/ExchangeState.h"

namespace fleet {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class Operation { ReadAll, WriteOne, WriteAll, SetDefaults, ChangePassword };

struct Request {
    Operation operation = Operation::ReadAll;
    std::size_t parameter = 0;  // WriteOne
    ParameterSet values;        // WriteOne (that parameter) and WriteAll (all twelve)
    bool nonVolatile = true;
    // The current write password (LAN frames carry it) and the new one of ChangePassword: views
    // of the one buffer the passwords are kept in (fleet::SecretStore), never copies.
    std::string_view password;
    std::string_view newPassword;
    // Whether sending it again after a lost reply does no harm (a password change is not).
    bool Repeatable() const { return operation != Operation::ChangePassword; }
    std::string Name() const;
};

// How a target ended, as a value; one list for an exchange's end and a command's result. An
// exchange ends Ok, WrongPassword, NoAnswer, BadReply or Refused, or with a run's end before the
// target's requests were through (Ctrl-C): NotStarted (nothing sent to it), Interrupted (some
// requests answered and the rest not sent), Unknown (a request sent whose answer was not awaited:
// the clock may have taken it). The commands add Differ (answered, but not as expected: verify
// the profile, write what was written), Clash (something answers already at the address the
// clock is to take: commission, write) and NotMoved (commission: the clock took the values but
// still answers at the factory address).
enum class ResultKind {
    Ok,
    Differ,
    WrongPassword,
    NoAnswer,
    BadReply,
    Refused,
    NotStarted,
    Interrupted,
    Unknown,
    Clash,
    NotMoved,
};
// The end of an exchange: one of the kinds above, never Differ, Clash or NotMoved.
using Outcome = ResultKind;

struct Judgement {
    Outcome outcome = Outcome::BadReply;
    std::string detail;          // one line, never holds a password
    Boxed<ParameterSet> values;  // a read-all's decoded values
    // A read-all reply (BadReply) whose values decode but lie outside their parameters' ranges:
    // the values as the clock holds them, and the parameters outside, each with its line. Only a
    // write that gives every one of those parameters goes on from them.
    Boxed<ParameterSet> heldOutOfRange = std::nullopt;
    std::vector<std::pair<std::size_t, std::string>> outOfRange = {};
};

// Overwrites the passwords and frames an exchange state holds, so that no copy of a password
// outlives the exchange.
void Wipe(ntp::ExchangeState& state);
void Wipe(Bytes& bytes);

// Writes the uncompleted frame into SendBuf and sets the flags the exchange runs with.
// Throws ntp::FrameError for a value no frame can carry.
void Prepare(ntp::ExchangeState& state, const Request& request);

// The bytes that go out on the link.
Bytes FrameBytes(const Request& request, ntp::Link link);

// Judges a state whose reply has arrived (RecvBuf, ReplyLen, ReplyFlag set as the link sets them),
// after Prepare and the frame's completion.
Judgement Judge(ntp::ExchangeState& state, const Request& request, ntp::Link link,
                const ntp::SerialWriteResult& lastWrite);

// The LAN link: judges one datagram that came from the target. Nothing for a datagram that is no
// reply to the request (an empty one, or one that is not the clock's answer to this frame, see
// MatchReply, or a malformed one: longer than the link takes, or not ending in the end byte): the
// exchange goes on waiting; passedOver, when given, then says why (empty for an empty
// datagram). A read-all's values outside their parameters' ranges make a BadReply.
std::optional<Judgement> JudgeDatagram(const Request& request, ByteView datagram,
                                       std::string* passedOver = nullptr);

}  // namespace fleet
