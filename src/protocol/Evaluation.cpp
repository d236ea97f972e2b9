#include "protocol/Evaluation.h"

#include "protocol/Frames.h"

namespace ntp {

namespace {

constexpr const char* kTransferFailed = "Ошибка передачи данных";
constexpr const char* kNoData = "Ошибка приёма: нет данных";
constexpr const char* kWrongPassword = "Ошибка записи: пароль не верен!";

constexpr std::uint32_t kSerialDefaultsReply = 68;
constexpr std::uint32_t kSerialReadAllReply = 140;
constexpr std::uint32_t kLanReadAllReply = 107;
constexpr std::uint32_t kLanDefaultsReply = 69;
constexpr std::uint32_t kLanWriteAllReply = 117;

Verdict EvaluateSerial(ExchangeState& s, const SerialWriteResult& write) {
    Verdict v;
    if (!write.completed) {
        if (s.WriteAllActive) {
            v.panel1 = s.SentTotal == 0 ? kTransferFailed : SentErrorText(s.SentTotal, s.ReplyLen);
            s.WriteAllActive = 0;
        } else {
            v.panel1 = kTransferFailed;
        }
        s.DefaultsActive = 0;
        s.ReadAllActive = 0;
        s.SentFlag = 0;
        return v;
    }
    const std::uint32_t w = write.bytesWritten;
    if (s.DefaultsActive) {
        v.panel1 = s.ReplyLen == kSerialDefaultsReply ? ReceivedOkText(s.ReplyLen)
                                                      : ReceivedErrorText(s.ReplyLen);
        s.DefaultsActive = 0;
    } else if (s.ReadAllActive) {
        v.panel1 = s.ReplyLen == kSerialReadAllReply ? ReceivedOkText(s.ReplyLen)
                                                     : ReceivedErrorText(s.ReplyLen);
        s.ReadAllActive = 0;
    } else if (s.WriteAllActive) {
        s.SentTotal += w;
        --s.WriteAllLeft;
        if (s.WriteAllLeft != 0) return v;  // panel keeps its text, the write-all goes on
        v.panel1 = s.ReplyLen == s.SentTotal ? SentOkText(s.ReplyLen)
                                             : SentErrorText(s.SentTotal, s.ReplyLen);
        s.WriteAllActive = 0;
    } else {
        v.panel1 = s.ReplyLen == w ? SentOkText(s.ReplyLen) : SentErrorText(w, s.ReplyLen);
    }
    return v;
}

Verdict EvaluateLan(ExchangeState& s) {
    Verdict v;
    if (!s.ReplyFlag) {
        s.DefaultsActive = 0;
        s.ReadAllActive = 0;
        s.WriteAllActive = 0;
        s.SentFlag = 0;
        s.ReplyFlag = 0;
        v.panel1 = kTransferFailed;
        v.message = "Нет ответа";
    } else if (s.ReadAllActive) {
        v.panel1 = s.ReplyLen == kLanReadAllReply ? ReceivedOkText(s.ReplyLen)
                                                  : ReceivedErrorText(s.ReplyLen);
        s.ReadAllActive = 0;
    } else if (s.ReplyLen <= kLanTrailerLength) {
        s.DefaultsActive = 0;
        s.WriteAllActive = 0;
        s.SentFlag = 0;
        s.ReplyFlag = 0;
        v.panel1 = kNoData;
        v.message = "Ошибка приёма";
    } else if (s.RecvBuf[s.ReplyLen - kLanTrailerLength] == 'E') {
        v.panel1 = kWrongPassword;
        s.DefaultsActive = 0;
        s.WriteAllActive = 0;
        v.message = "Введите действующий пароль";
    } else if (s.DefaultsActive) {
        v.panel1 = s.ReplyLen == kLanDefaultsReply ? ReceivedOkText(s.ReplyLen)
                                                   : ReceivedErrorText(s.ReplyLen);
        s.DefaultsActive = 0;
    } else if (s.WriteAllActive) {
        v.panel1 = s.ReplyLen == kLanWriteAllReply ? SentOkText(s.ReplyLen)
                                                   : SentErrorText(s.SentTotal, s.ReplyLen);
        s.WriteAllActive = 0;
    } else if (s.ReplyLen == s.SentTotal) {
        v.panel1 = SentOkText(s.ReplyLen);
        if (s.RecvBuf[3] == 'P') {
            if (s.RecvBuf[13] == 'V') {
                s.CurPassword = s.NewPassword;
                v.passwordConfirmed = true;
                v.message = "Пароль успешно изменён!";
            } else {
                v.message = "Ошибка: изменить пароль не удалось!";
            }
        }
    } else {
        v.panel1 = SentErrorText(s.SentTotal, s.ReplyLen);
    }
    return v;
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

Verdict EvaluateExchange(ExchangeState& state, Link link, const SerialWriteResult& lastWrite) {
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

}  // namespace ntp
