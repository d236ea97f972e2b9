/*
 * Turns one reply into the timed writes that carry it, applying the misbehaviours in a fixed
 * order: padding, then the cut, then the split. Bytes, password marks and padding count change
 * together at each step.
 */
#include "ReplyPlan.h"

#include <algorithm>
#include <utility>

namespace ntpsim {

std::vector<ReplyPart> PlanReply(Bytes reply, const Misbehaviour& misbehaviour, bool udp) {
    if (reply.empty() || misbehaviour.silent) return {};
    // Found before the move below empties reply, and on the whole frame, so that a later cut
    // cannot change the marks.
    std::vector<bool> hidden = PasswordBytes(reply);
    ReplyPart whole{misbehaviour.delayMs, std::move(reply), std::move(hidden), 0};
    const std::size_t oversized = misbehaviour.oversizedLength;
    if (udp && misbehaviour.oversized && whole.bytes.size() < oversized) {
        whole.padding = oversized - whole.bytes.size();
        whole.bytes.resize(oversized, misbehaviour.paddingByte);
        whole.hidden.resize(oversized, false);
    }
    const std::size_t cut = std::min(misbehaviour.cut, whole.bytes.size());
    const std::size_t kept = whole.bytes.size() - cut;
    // The cut takes padding first, and the min keeps the unsigned count from wrapping: 60 bytes
    // padded to 1024 and cut by 1000 leave 24, none of them padding.
    whole.padding -= std::min(whole.padding, cut);
    whole.bytes.resize(kept);
    whole.hidden.resize(kept);
    if (misbehaviour.splitMs < 0 || kept < 2) {
        std::vector<ReplyPart> parts;
        parts.push_back(std::move(whole));
        return parts;
    }

    const std::size_t at =
        misbehaviour.splitAt > 0 ? std::min(misbehaviour.splitAt, kept) : kept / 2;
    const auto half = static_cast<std::ptrdiff_t>(at);
    ReplyPart first{whole.delayMs, Bytes(whole.bytes.begin(), whole.bytes.begin() + half),
                    std::vector<bool>(whole.hidden.begin(), whole.hidden.begin() + half), 0};
    ReplyPart second{whole.delayMs + misbehaviour.splitMs,
                     Bytes(whole.bytes.begin() + half, whole.bytes.end()),
                     std::vector<bool>(whole.hidden.begin() + half, whole.hidden.end()),
                     std::min(whole.padding, kept - at)};
    // Padding ends the reply, so the second part claims it first: 1014 padding bytes in 1024 split
    // at 512 give 512 there and 502 here.
    first.padding = whole.padding - second.padding;
    return {first, second};
}

}  // namespace ntpsim
