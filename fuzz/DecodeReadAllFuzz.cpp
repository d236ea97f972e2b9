// The read-all decoding of an arbitrary reply. The first input byte chooses the link (bits 0-1:
// neither, serial, LAN, LAN) and whether the rest is a received reply that the link's extraction
// turns into ReplyCopy first (bit 2) or ReplyCopy itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "protocol/ExchangeState.h"
#include "protocol/Extraction.h"
#include "protocol/ReadAllDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    static constexpr ntp::Link kLinks[] = {ntp::Link::None, ntp::Link::Serial, ntp::Link::Lan,
                                           ntp::Link::Lan};
    const ntp::Link link = kLinks[mode & 3];
    const bool extract = (mode & 4) != 0 && link != ntp::Link::None;

    ntp::ExchangeState state;
    const std::size_t n = std::min(size, ntp::kRecvBufSize);
    if (extract) {
        std::copy(data, data + n, state.RecvBuf.begin());
        state.DecodePending = 1;
        if (link == ntp::Link::Serial) {
            ntp::ExtractSerialReply(state);
        } else {
            ntp::ExtractLanReply(state);
        }
    } else {
        std::copy(data, data + n, state.ReplyCopy.begin());
    }

    const ntp::ReadAllDecoding decoding = ntp::DecodeReadAllReply(state, link);
    // The parser's records, where they are taken, give what the platform's search gives.
    const ntp::ReadAllDecoding searched = ntp::SearchReadAllReply(state, link);
    FUZZ_CHECK(decoding.assignments == searched.assignments);
    FUZZ_CHECK(decoding.error.has_value() == searched.error.has_value());
    if (decoding.error) FUZZ_CHECK(decoding.error->Text() == searched.error->Text());
    for (const ntp::FieldAssignment& a : decoding.assignments) {
        // Every assignment names a parameter and a position that parameter has: an octet of
        // an address, a part of a time of day, else position 0.
        const bool address = a.command == ntp::Command::Gateway ||
                             a.command == ntp::Command::Mask || a.command == ntp::Command::Clock ||
                             a.command == ntp::Command::Server;
        const bool time =
            a.command == ntp::Command::DayTime || a.command == ntp::Command::NightTime;
        FUZZ_CHECK(a.position >= 0 && a.position < (address ? 4 : time ? 3 : 1));
        // A text ends at the first zero byte and never runs past ReplyCopy.
        FUZZ_CHECK(a.text.size() < ntp::kRecvBufSize);
        FUZZ_CHECK(a.text.find('\0') == std::string::npos);
        FUZZ_CHECK(std::string_view("GMCSTNDZHLXY").find(static_cast<char>(a.command)) !=
                   std::string_view::npos);
        if (address) FUZZ_CHECK(a.text.size() <= 3);
    }
    return 0;
}
