#include "ReplyPlan.h"

#include <algorithm>

namespace ntpsim {

std::vector<ReplyPart> PlanReply(const Bytes& reply, const Misbehaviour& misbehaviour, bool udp) {
    if (reply.empty() || misbehaviour.silent) return {};
    ReplyPart whole{misbehaviour.delayMs, reply, PasswordBytes(reply), 0};
    if (udp && misbehaviour.oversized && whole.bytes.size() < kOversizedLength) {
        whole.padding = kOversizedLength - whole.bytes.size();
        whole.bytes.resize(kOversizedLength, 0);
        whole.hidden.resize(kOversizedLength, false);
    }
    const std::size_t cut = std::min(misbehaviour.cut, whole.bytes.size());
    const std::size_t kept = whole.bytes.size() - cut;
    whole.padding -= std::min(whole.padding, cut);
    whole.bytes.resize(kept);
    whole.hidden.resize(kept);
    if (misbehaviour.splitMs < 0 || kept < 2) return {whole};

    const auto half = static_cast<std::ptrdiff_t>(kept / 2);
    ReplyPart first{whole.delayMs, Bytes(whole.bytes.begin(), whole.bytes.begin() + half),
                    std::vector<bool>(whole.hidden.begin(), whole.hidden.begin() + half), 0};
    ReplyPart second{whole.delayMs + misbehaviour.splitMs,
                     Bytes(whole.bytes.begin() + half, whole.bytes.end()),
                     std::vector<bool>(whole.hidden.begin() + half, whole.hidden.end()),
                     std::min(whole.padding, kept - kept / 2)};
    first.padding = whole.padding - second.padding;
    return {first, second};
}

}  // namespace ntpsim
