/*
 * Judges a finished exchange from the counters and mode flags in ExchangeState and words the
 * result for the operator. EvaluateExchange picks the serial or the LAN rules; these test the
 * modes in a fixed order, clear the flags of the mode they settle and return an outcome with its
 * byte counts. TextsOf then turns that outcome into panel and message texts without touching the
 * state. Because judging clears flags and adds to SentTotal, it must run once for each finished
 * step: a second call would judge the same reply under another mode.
 */
#include "protocol/Evaluation.h"

#include "protocol/Frames.h"
#include "protocol/LinkFacts.h"

namespace ntp {

namespace {

using Kind = ExchangeOutcome::Kind;

// Stands in a reply where the trailer mark would be when the clock refuses the write password.
constexpr std::uint8_t kWrongPasswordMark = 'E';

ExchangeOutcome Received(std::uint32_t n, std::uint32_t expected) {
    return {n == expected ? Kind::ReceivedOk : Kind::ReceivedWrong, 0, n};
}

ExchangeOutcome Sent(std::uint32_t sent, std::uint32_t received, bool ok) {
    return {ok ? Kind::SentOk : Kind::SentWrong, sent, received};
}

// An incomplete write is settled first, since the reply length means nothing without it.
// Set-defaults and read-all are judged by the fixed reply lengths of the link, other writes by an
// echo as long as the bytes written.
ExchangeOutcome EvaluateSerial(ExchangeState& s, const SerialWriteResult& write) {
    const LinkFacts& link = kSerialLink;
    if (!write.completed) {
        ExchangeOutcome outcome{Kind::TransferFailed};
        if (s.WriteAllActive) {
            // A write-all that fails part way still reports the bytes that went out, as SentWrong;
            // with none sent it stays TransferFailed with zero counts.
            if (s.SentTotal != 0) outcome = Sent(s.SentTotal, s.ReplyLen, false);
            s.WriteAllActive = 0;
        }
        s.DefaultsActive = 0;
        s.ReadAllActive = 0;
        s.SentFlag = 0;
        return outcome;
    }
    const std::uint32_t w = write.bytesWritten;
    if (s.DefaultsActive) {
        s.DefaultsActive = 0;
        return Received(s.ReplyLen, link.defaultsReply);
    }
    if (s.ReadAllActive) {
        s.ReadAllActive = 0;
        return Received(s.ReplyLen, link.readAllReply);
    }
    if (s.WriteAllActive) {
        s.SentTotal += w;
        // WriteAllLeft must be at least 1 here, as an unsigned 0 would wrap. With SentTotal 0 and
        // two writes left, of 10 and 12 bytes, the first call returns Unchanged with one left, and
        // the second expects a reply of 22 bytes.
        --s.WriteAllLeft;
        if (s.WriteAllLeft != 0) return {};  // the write-all goes on
        s.WriteAllActive = 0;
        return Sent(s.SentTotal, s.ReplyLen, s.ReplyLen == s.SentTotal);
    }
    return Sent(w, s.ReplyLen, s.ReplyLen == w);
}

// The order of the tests matters: no reply, read-all, too short, wrong password, and only then the
// lengths expected of the other commands. A refusal during a set-defaults or write-all is thus
// reported as a wrong password and not as a wrong length.
ExchangeOutcome EvaluateLan(ExchangeState& s) {
    const LinkFacts& link = kLanLink;
    if (!s.ReplyFlag) {
        s.DefaultsActive = 0;
        s.ReadAllActive = 0;
        s.WriteAllActive = 0;
        s.SentFlag = 0;
        s.ReplyFlag = 0;
        return {Kind::NoReply};
    }
    // Comes before the trailer tests, so a read-all reply is judged by its length alone and a
    // short one gives ReceivedWrong, not NoData.
    if (s.ReadAllActive) {
        s.ReadAllActive = 0;
        return Received(s.ReplyLen, link.readAllReply);
    }
    // Also guards the index below: with ReplyLen under trailerLength the unsigned subtraction
    // would wrap and read far outside RecvBuf.
    if (s.ReplyLen <= link.trailerLength) {
        s.DefaultsActive = 0;
        s.WriteAllActive = 0;
        s.SentFlag = 0;
        s.ReplyFlag = 0;
        return {Kind::NoData, 0, s.ReplyLen};
    }
    if (s.RecvBuf[s.ReplyLen - link.trailerLength] == kWrongPasswordMark) {
        s.DefaultsActive = 0;
        s.WriteAllActive = 0;
        return {Kind::WrongPassword, 0, s.ReplyLen};
    }
    if (s.DefaultsActive) {
        s.DefaultsActive = 0;
        return Received(s.ReplyLen, link.defaultsReply);
    }
    if (s.WriteAllActive) {
        s.WriteAllActive = 0;
        return Sent(s.SentTotal, s.ReplyLen, s.ReplyLen == link.writeAllReply);
    }
    // Past this line the reply is as long as the frame sent, so the fixed positions read below
    // belong to a full echo.
    if (s.ReplyLen != s.SentTotal) return Sent(s.SentTotal, s.ReplyLen, false);
    // The echo of a password command tells whether the clock took the new password.
    if (s.RecvBuf[3] == static_cast<std::uint8_t>(Command::Password)) {
        // The letter at 3 is followed by the 8-byte password at 4 to 11 and an end byte at 12,
        // which puts the trailer mark at 13.
        if (s.RecvBuf[13] == kTrailerMark) {
            // The new password becomes current only on this confirmation; after a refusal
            // CurPassword keeps the old one.
            s.CurPassword = s.NewPassword;
            return {Kind::PasswordChanged, s.SentTotal, s.ReplyLen};
        }
        return {Kind::PasswordRefused, s.SentTotal, s.ReplyLen};
    }
    return Sent(s.SentTotal, s.ReplyLen, true);
}

}  // namespace

std::string ReceivedOkText(std::uint32_t n) {
    return "Успешная передача: получено " + std::to_string(n) + " байт";
}
std::string ReceivedErrorText(std::uint32_t n) {
    return "Ошибка приёма: получено " + std::to_string(n) + " байт";
}
std::string SentOkText(std::uint32_t n) {
    return "Успешная передача: передано " + std::to_string(n) + " байт";
}
std::string SentErrorText(std::uint32_t sent, std::uint32_t received) {
    return "Ошибка передачи: передано " + std::to_string(sent) + " байт, " + "принято " +
           std::to_string(received) + " байт";
}

// A field left empty means the window keeps what it shows, so Unchanged returns a Verdict with
// nothing set.
Verdict TextsOf(const ExchangeOutcome& o) {
    constexpr const char* kTransferFailed = "Ошибка передачи данных";
    Verdict v;
    switch (o.kind) {
        case Kind::Unchanged:
            break;
        case Kind::ReceivedOk:
            v.panel1 = ReceivedOkText(o.received);
            break;
        case Kind::ReceivedWrong:
            v.panel1 = ReceivedErrorText(o.received);
            break;
        case Kind::SentOk:
            v.panel1 = SentOkText(o.received);
            break;
        case Kind::SentWrong:
            v.panel1 = SentErrorText(o.sent, o.received);
            break;
        case Kind::TransferFailed:
            v.panel1 = kTransferFailed;
            break;
        case Kind::NoReply:
            v.panel1 = kTransferFailed;
            v.message = kNoReplyText;
            break;
        case Kind::NoData:
            v.panel1 = "Ошибка приёма: нет данных";
            v.message = kReceiveFailedText;
            break;
        case Kind::WrongPassword:
            v.panel1 = "Ошибка записи: пароль не верен!";
            v.message = "Введите действующий пароль";
            break;
        case Kind::PasswordChanged:
            v.panel1 = SentOkText(o.received);
            v.message = "Пароль успешно изменён!";
            v.passwordConfirmed = true;
            break;
        case Kind::PasswordRefused:
            v.panel1 = SentOkText(o.received);
            v.message = "Ошибка: изменить пароль не удалось!";
            break;
        // Neither evaluation above returns this kind; it is for a caller whose datagram the intake
        // refused as too long.
        case Kind::BufferTooSmall:
            v.panel1 = "Ошибка передачи: буфер слишком мал для принятого сообщения";
            break;
    }
    return v;
}

// lastWrite counts for the serial link only. With no link chosen the state stays as it is and the
// outcome is Unchanged.
ExchangeOutcome EvaluateExchange(ExchangeState& state, Link link,
                                 const SerialWriteResult& lastWrite) {
    switch (link) {
        case Link::Serial:
            return EvaluateSerial(state, lastWrite);
        case Link::Lan:
            return EvaluateLan(state);
        case Link::None:
            break;
    }
    return {};
}

namespace {

std::string PortTaken() {
    return "UDP-порт " + std::to_string(kLocalUdpPort) + " занят другой программой";
}

}  // namespace

// Quotes kNoReplyText itself, so that the words named here stay the same as those in the NoReply
// message.
std::string LocalPortTakenText() {
    return PortTaken() +
           " (возможно, уже запущена вторая копия программы настройки).\n\nКоманды уходят с "
           "другого порта. Часы, которые отвечают на порт " +
           std::to_string(kLocalUdpPort) +
           ", отправят свои ответы той программе, и здесь они будут видны как «" + kNoReplyText +
           "».";
}

// Starts with a blank line because it is added to the end of another message.
std::string LocalPortTakenNoReplyText() {
    return "\n\n" + PortTaken() + ": ответ часов мог уйти ей.";
}

}  // namespace ntp
