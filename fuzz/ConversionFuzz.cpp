// The strict and the lenient text-to-integer conversions on arbitrary text. The strict one
// either gives a value or throws ConversionError; the lenient one never fails; where the strict
// one accepts a decimal text, both give the same value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "protocol/Conversion.h"
#include "protocol/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int32_t lenient = ntp::LenientStrToInt(text);
    try {
        const std::int32_t strict = ntp::StrToInt(text);
        FUZZ_CHECK(!text.empty());
        const bool hex = text.find_first_of("$xX") != std::string_view::npos;
        if (!hex) FUZZ_CHECK(strict == lenient);
    } catch (const ntp::ConversionError& e) {
        FUZZ_CHECK(e.Text() == text);
    }
    return 0;
}
