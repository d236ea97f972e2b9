// The serial reply extraction on arbitrary received bytes (ExtractionChecks.h).

#include <cstddef>
#include <cstdint>

#include "ExtractionChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckExtraction(data, size, ntp::Link::Serial);
    return 0;
}
