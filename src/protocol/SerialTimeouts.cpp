#include "protocol/SerialTimeouts.h"

#include "protocol/Errors.h"

namespace ntp {

SerialTimeouts ComputeSerialTimeouts(std::uint32_t baudRate) {
    if (baudRate == 0) throw PlatformError("Division by zero");
    const std::uint32_t m = 22000u / baudRate + 1u;
    SerialTimeouts t;
    t.ReadIntervalTimeout = 2u * m;
    t.ReadTotalTimeoutMultiplier = m;
    t.ReadTotalTimeoutConstant = (256u * m) / 5u;
    t.WriteTotalTimeoutMultiplier = m;
    t.WriteTotalTimeoutConstant = (256u * m) / 5u;
    return t;
}

}  // namespace ntp
