// The command-line tool's hosts-file reading on arbitrary text (the first two bytes are the
// default port): either it refuses with one line naming the line that was wrong (a TargetError),
// or every target has a host without blanks or control characters and a port from 1 to 65535,
// and reads back the same from its name. The text as a scan range, too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "fleet/Targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto port = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    if (port == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    try {
        for (const fleet::Target& t : fleet::ParseHostsText(text, port)) {
            FUZZ_CHECK(!t.host.empty() && t.port != 0);
            // HOST[:PORT]'s host: no blank, no C0 control or DEL (other bytes are the lookup's).
            FUZZ_CHECK(std::none_of(t.host.begin(), t.host.end(), [](char c) {
                return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
            }));
            FUZZ_CHECK(t.host.find_first_of("#/:") == std::string::npos);
            FUZZ_CHECK(fleet::ParseTarget(t.Name(), 1) == t);
        }
    } catch (const fleet::TargetError& e) {
        const std::string message = e.what();
        FUZZ_CHECK(message.rfind("line ", 0) == 0 && Printable(message));
    }
    try {
        const fleet::AddressRange r = fleet::ParseRange(text);
        FUZZ_CHECK(r.first <= r.last && r.Size() >= 1 && r.Size() <= (std::uint64_t{1} << 32));
    } catch (const fleet::TargetError& e) {
        FUZZ_CHECK(Printable(e.what()));
    }
    return 0;
}
