#pragma once
// How the simulated clock's misbehaviours change the sending of a reply. Standard C++ only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ClockModel.h"

namespace ntpsim {

inline constexpr std::size_t kOversizedLength = 1024;

// The misbehaviours the operator can ask for; the default answers like the clock.
struct Misbehaviour {
    bool silent = false;      // never answer
    int delayMs = 0;          // answer this late
    std::size_t cut = 0;      // bytes cut off the end of each reply
    int splitMs = -1;         // >= 0: send each reply in two parts, the second this much later
    std::size_t splitAt = 0;  // bytes of the first part; 0: half of the reply
    bool oversized = false;   // UDP: pad each reply shorter than oversizedLength to that length
    std::size_t oversizedLength = kOversizedLength;
    std::uint8_t paddingByte = 0;  // the byte the padding repeats
};

// One write of a reply: its bytes, which of them belong to a password field, how many bytes of
// padding end it, and when it goes out, counted from the request's arrival.
struct ReplyPart {
    int delayMs = 0;
    Bytes bytes;
    std::vector<bool> hidden;
    std::size_t padding = 0;
};

// The writes that carry reply; none for an empty reply (no answer) or a silent clock.
std::vector<ReplyPart> PlanReply(Bytes reply, const Misbehaviour& misbehaviour, bool udp);

}  // namespace ntpsim
