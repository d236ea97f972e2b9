#pragma once
// The serial byte stream cut into the clock's request frames. Standard C++ only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ntpsim {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Splits the serial byte stream into frames, each from its kind byte (0xA0, 0xB0, 0xBA to 0xBD)
// up to and including its end byte 0xFF. The payloads are ASCII, so a kind byte never stands
// inside a frame: bytes before a kind byte are skipped (line noise, the tail of a frame cut
// off), and a kind byte begins a new frame even where one was under way. After any garbage the
// clock picks up again at the next frame. A frame that has grown to kLongestFrame bytes without
// its end byte is dropped. Bytes of a frame not yet ended wait for the next call.
class SerialFramer {
  public:
    static constexpr std::size_t kLongestFrame = 1024;

    std::vector<Bytes> Feed(ByteView bytes);
    // The bytes skipped since the last call: outside any frame, or of a frame dropped.
    std::size_t TakeSkipped();

    static bool IsKindByte(std::uint8_t byte);

  private:
    Bytes pending_;
    std::size_t skipped_ = 0;
};

}  // namespace ntpsim
