#include "protocol/SerialTimeouts.h"

#include <algorithm>

#include "protocol/Errors.h"
#include "protocol/LinkFacts.h"

namespace ntp {

SerialTimeouts ComputeSerialTimeouts(std::uint32_t baudRate) {
    if (baudRate == 0) throw PlatformError("Division by zero");
    // At 9600, 22000 / 9600 = 2, so m = 3: interval 6 ms, constant 768 / 5 = 153 ms. The plus 1
    // keeps m above zero at high speeds.
    const std::uint32_t m = 22000u / baudRate + 1u;
    SerialTimeouts t;
    t.ReadIntervalTimeout = 2u * m;
    t.ReadTotalTimeoutMultiplier = m;
    t.ReadTotalTimeoutConstant = (256u * m) / 5u;
    t.WriteTotalTimeoutMultiplier = m;
    t.WriteTotalTimeoutConstant = (256u * m) / 5u;
    return t;
}

std::uint32_t ReplyWaitBoundMs(const SerialLineSettings& settings) {
    constexpr std::uint64_t kLongestReply =
        std::max(kSerialLink.readAllReply, kSerialLink.defaultsReply);
    if (settings.BaudRate == 0) return 30000;
    // Start bit, data bits, parity bit, stop bits (1.5 counted as 2).
    const std::uint64_t dataBits =
        settings.ByteSize >= 4 && settings.ByteSize <= 8 ? settings.ByteSize : 8;
    const std::uint64_t bits =
        1 + dataBits + (settings.Parity != 0 ? 1 : 0) + (settings.StopBits == 0 ? 1 : 2);
    const std::uint64_t replyMs =
        (kLongestReply * bits * 1000 + settings.BaudRate - 1) / settings.BaudRate;
    return static_cast<std::uint32_t>(2 * replyMs + 2000);
}

}  // namespace ntp
