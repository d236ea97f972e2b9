#pragma once
// Judging a finished exchange: the outcome for status panel 1, the message the operator must see,
// the flags cleared. The evaluation changes the exchange state itself and returns what to show;
// the window applies it (panel text first, then the message box).

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/ExchangeState.h"

namespace ntp {

// The last serial write, asked without waiting: a write still under way is not completed.
struct SerialWriteResult {
    bool completed = false;
    std::uint32_t bytesWritten = 0;
};

struct Verdict {
    std::optional<std::string> panel1;   // new text of status panel 1 (UTF-8); none: unchanged
    std::optional<std::string> message;  // modal message (UTF-8), shown after the panel text
    bool passwordConfirmed = false;  // NewPassword is now CurPassword; empty the LAN password edit
};

// Status texts (UTF-8).
std::string ReceivedOkText(std::uint32_t n);
std::string ReceivedErrorText(std::uint32_t n);
std::string SentOkText(std::uint32_t n);
std::string SentErrorText(std::uint32_t sent, std::uint32_t received);
inline constexpr const char* kIdleText = "Ожидание";

// The link evaluation of one exchange (the decision table by link and mode flags). Steps that
// follow it (decoding a waiting read-all reply, clearing ReplyFlag, the idle timer) are the
// window's.
Verdict EvaluateExchange(ExchangeState& state, Link link, const SerialWriteResult& lastWrite);

}  // namespace ntp
