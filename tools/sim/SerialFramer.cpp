/*
 * Cuts a byte stream into frames through one pending buffer that outlives each call, and counts
 * the bytes it throws away.
 */
#include "SerialFramer.h"

#include <utility>

#include "protocol/Frames.h"

namespace ntpsim {

bool SerialFramer::IsKindByte(std::uint8_t byte) {
    switch (byte) {
        case ntp::kReadAllKind:
        case ntp::kVolatileKind:
        case ntp::kNetworkKind:
        case ntp::kSyncDisplayKind:
        case ntp::kWriteAllKind:
        case ntp::kPasswordKind:
            return true;
        default:
            return false;
    }
}

std::vector<Bytes> SerialFramer::Feed(ByteView bytes) {
    std::vector<Bytes> frames;
    for (const std::uint8_t b : bytes) {
        // Tested first, so a kind byte abandons an unfinished frame: A0 30 A0 30 41 FF gives the
        // frame A0 30 41 FF and two skipped bytes.
        if (IsKindByte(b)) {
            skipped_ += pending_.size();
            pending_.clear();
            pending_.push_back(b);
        } else if (pending_.empty()) {
            ++skipped_;
        } else if (b == ntp::kEndByte) {
            pending_.push_back(b);
            frames.push_back(std::move(pending_));
            pending_.clear();
        } else if (pending_.size() + 1 >= kLongestFrame) {
            // With 1023 bytes pending, an end byte still completes a frame of 1024; another
            // payload byte drops all 1024.
            skipped_ += pending_.size() + 1;
            pending_.clear();
        } else {
            pending_.push_back(b);
        }
    }
    return frames;
}

std::size_t SerialFramer::TakeSkipped() {
    return std::exchange(skipped_, 0);
}

}  // namespace ntpsim
