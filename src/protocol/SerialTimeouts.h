#pragma once

#include <cstdint>

#include "protocol/ExchangeState.h"

namespace ntp {

// Read and write time-outs derived from the line speed. The unit m is a little more than the time
// of 2 characters on the line, in ms (22000 / speed, rounded down, plus 1): a read ends after a
// silence of 2m, or at the latest after m per byte asked for plus 51.2 m. Writes are bounded the
// same way. A speed of 0 throws PlatformError "Division by zero", as an integer division would.
SerialTimeouts ComputeSerialTimeouts(std::uint32_t baudRate);

// The longest a reply wait may go on while the line keeps delivering bytes without a reply
// frame: twice the time the longest reply (the read-all) takes on the line at these settings,
// plus 2 s. About 2 s at 115200 bit/s and 27 s at 110. Line settings without a speed give 30 s.
std::uint32_t ReplyWaitBoundMs(const SerialLineSettings& settings);

}  // namespace ntp
