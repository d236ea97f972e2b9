#pragma once
// The records of the bytes a clock sends back, as the programs read them before they look at a
// reply's values: over the LAN one datagram that begins with the start byte, its records from
// index 3 on, each up to its end byte; on the serial line one frame per record, a frame running
// from a start byte to its end byte (or to the end of the bytes), its record from its index 3 on.
// Standard C++ only; held without allocation (a fleet read looks at thousands of replies).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/ExchangeState.h"
#include "protocol/Parameters.h"

namespace ntp {

// A record: its letter and payload up to the end byte, and whether an end byte ended it (the
// last one of a cut reply has none).
struct ReplyRecord {
    std::string_view bytes;
    bool ended = false;
    char Letter() const { return bytes.empty() ? '\0' : bytes.front(); }
    std::string_view Payload() const { return bytes.empty() ? bytes : bytes.substr(1); }
};

// Records looked at: the rows of the table (a read-all, a write-all) and the piece after them.
inline constexpr std::size_t kMostReplyRecords = kParameters.size() + 1;

class ReplyRecords {
  public:
    void push_back(ReplyRecord r) { items_[size_++] = r; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ == items_.size(); }
    const ReplyRecord& operator[](std::size_t i) const { return items_[i]; }

  private:
    std::array<ReplyRecord, kMostReplyRecords> items_{};
    std::size_t size_ = 0;
};

// The records of received on the link (the serial line's bytes from the first start byte on);
// why says, when the bytes are no reply at all, what they lack.
ReplyRecords RecordsOf(Link link, std::span<const std::uint8_t> received, std::string& why);

}  // namespace ntp
