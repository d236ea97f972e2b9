// The simulator's serial side on an arbitrary byte stream: the stream arrives in pieces (each
// piece's length comes from its first byte), the framer cuts frames, and the clock answers each.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ClockModel.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ntpsim::ClockModel clock;
    ntpsim::SerialFramer framer;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t piece = std::min<std::size_t>(size - at, 1 + data[at] % 64);
        for (const ntpsim::Bytes& frame : framer.Feed(ntpsim::ByteView(data + at, piece))) {
            // One frame: at most 1024 bytes, its end byte its only end byte.
            FUZZ_CHECK(!frame.empty() && frame.size() <= 1025);
            FUZZ_CHECK(frame.back() == 0xFF);
            FUZZ_CHECK(std::count(frame.begin(), frame.end(), 0xFF) == 1);
            // It begins at a kind byte, and no other kind byte stands in it.
            FUZZ_CHECK(ntpsim::SerialFramer::IsKindByte(frame.front()));
            FUZZ_CHECK(
                std::count_if(frame.begin(), frame.end(), ntpsim::SerialFramer::IsKindByte) == 1);
            const ntpsim::Answer answer = clock.Respond(ntpsim::SimLink::Serial, frame);
            (void)ntpsim::FormatHex(answer.reply, ntpsim::PasswordBytes(answer.reply));
            for (const char c : answer.description) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
        }
        at += piece;
    }
    return 0;
}
