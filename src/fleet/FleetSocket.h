#pragma once
// The tool's UDP socket for many clocks at once: the links' plain socket with a receive buffer
// sized for the exchanges in flight (the window's is sized for its one exchange), its sends
// batched and every waiting datagram read per notice.

#include <cstddef>

#include "links/PlainUdpSocket.h"

namespace fleet {

class FleetSocket final : public links::PlainUdpSocket {
  public:
    // receiveBytes: the receive buffer asked for (the system may grant less; ReceiveBufferBytes
    // says what it granted).
    explicit FleetSocket(std::size_t receiveBytes)
        : PlainUdpSocket({.receiveBytes = receiveBytes, .batchSends = true, .readAll = true}) {}
};

// A reply's share of a receive buffer as the system counts it: a reply of up to 117 bytes takes
// about a kilobyte and a quarter on Linux. The exchanges in flight are held to what the granted
// buffer holds, so that no reply is dropped for want of room while the tool is busy.
inline constexpr std::size_t kReceiveBytesPerReply = 1536;

}  // namespace fleet
