#pragma once
// Judging a finished exchange: what happened (the outcome, with its byte counts) and the flags
// cleared. The evaluation changes the exchange state itself and returns the outcome; TextsOf makes
// the status panel text and the message the operator must see from it, the one place that knows
// those texts. The window shows them (panel text first, then the message box); the command-line
// tool decides on the outcome itself.

#include <array>
#include <cstddef>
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

struct ExchangeOutcome {
    enum class Kind {
        Unchanged,        // a serial write-all goes on: nothing to show yet
        ReceivedOk,       // a read-all or set-defaults reply of the expected length
        ReceivedWrong,    // such a reply of another length
        SentOk,           // the reply is as long as what was sent (or the write-all's reply)
        SentWrong,        // it is not
        TransferFailed,   // the serial write did not complete
        NoReply,          // LAN: no reply came
        NoData,           // LAN: too short to hold more than a trailer
        WrongPassword,    // LAN: the clock refused the write password
        PasswordChanged,  // LAN: sent ok, and the clock took the new password
        PasswordRefused,  // LAN: sent ok, but the clock did not take the new password
        BufferTooSmall,   // LAN: a datagram longer than the link takes (the intake's refusal)
    };
    Kind kind = Kind::Unchanged;
    std::uint32_t sent = 0;      // SentOk, SentWrong, TransferFailed in a write-all: bytes sent
    std::uint32_t received = 0;  // bytes of the extracted reply, where the outcome counts them

    // The exchange did what it was asked (a refused password change included: it went through).
    bool WentThrough() const {
        return kind == Kind::ReceivedOk || kind == Kind::SentOk || kind == Kind::PasswordChanged ||
               kind == Kind::PasswordRefused;
    }
    bool operator==(const ExchangeOutcome&) const = default;
};

// What the window shows of an outcome.
struct Verdict {
    std::optional<std::string> panel1;   // new text of status panel 1 (UTF-8); none: unchanged
    std::optional<std::string> message;  // modal message (UTF-8), shown after the panel text
    bool passwordConfirmed = false;  // NewPassword is now CurPassword; empty the LAN password edit
};

Verdict TextsOf(const ExchangeOutcome& outcome);

// Status texts (UTF-8).
std::string ReceivedOkText(std::uint32_t n);
std::string ReceivedErrorText(std::uint32_t n);
std::string SentOkText(std::uint32_t n);
std::string SentErrorText(std::uint32_t sent, std::uint32_t received);
inline constexpr const char* kIdleText = "Ожидание";
// Messages, shown by the evaluation's texts and by the exchange driver.
inline constexpr const char* kNoReplyText = "Нет ответа";
inline constexpr const char* kSendFailedText = "Ошибка передачи";
inline constexpr const char* kReceiveFailedText = "Ошибка приёма";

// The local UDP port the programs send from by default: the clock answers to it.
inline constexpr std::uint16_t kLocalUdpPort = 6869;
// Its decimal text, for tables of option texts.
inline constexpr auto kLocalUdpPortText = [] {
    std::array<char, 6> text{};
    std::size_t n = 0;
    for (std::uint32_t p = kLocalUdpPort, d = 10000; d > 0; d /= 10) {
        if (p / d % 10 != 0 || n > 0 || d == 1) text[n++] = static_cast<char>('0' + p / d % 10);
    }
    return text;
}();
// When another program holds that port: the message shown once a run (the commands go out from
// another port), and the line added to "no reply" (the clock's answer may have gone to it).
std::string LocalPortTakenText();
std::string LocalPortTakenNoReplyText();

// The link evaluation of one exchange (the decision table by link and mode flags). Steps that
// follow it (decoding a waiting read-all reply, clearing ReplyFlag, the idle timer) are the
// window's.
ExchangeOutcome EvaluateExchange(ExchangeState& state, Link link,
                                 const SerialWriteResult& lastWrite);

}  // namespace ntp
