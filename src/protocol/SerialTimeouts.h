#pragma once

#include <cstdint>

#include "protocol/ExchangeState.h"

namespace ntp {

// Read and write time-outs derived from the line speed: m := 22000 div speed + 1 (unsigned);
// read interval 2m, multipliers m, constants 256m div 5. A speed of 0 throws PlatformError
// "Division by zero", as the platform's integer division would.
SerialTimeouts ComputeSerialTimeouts(std::uint32_t baudRate);

}  // namespace ntp
