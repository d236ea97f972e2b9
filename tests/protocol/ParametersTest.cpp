// The parameter table against the frames: every row's letter, kind byte, width and default
// payload build the frames the clock is known to take, and every row's range fits its encoding.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "Bytes.h"
#include "protocol/Frames.h"
#include "protocol/Parameters.h"

namespace ntp {
namespace {

// The serial frames of the twelve parameters, box checked, each carrying the value the clock
// starts with (the window's initial field values).
struct PinnedFrame {
    char letter;
    const char* sent;
};
constexpr PinnedFrame kPinned[] = {
    {'G', "BA 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 FF"},
    {'M', "BA 30 30 4D 32 35 35 32 35 35 32 35 35 30 30 30 FF"},
    {'C', "BA 30 30 43 31 39 32 31 36 38 30 30 30 30 36 30 FF"},
    {'S', "BA 30 30 53 30 35 31 31 34 35 31 32 33 30 32 39 FF"},
    {'T', "BB 30 30 54 2B 30 30 FF"},
    {'N', "BB 30 30 4E 30 33 36 30 30 FF"},
    {'D', "BB 30 30 44 34 33 32 30 30 FF"},
    {'Z', "BB 30 30 5A 2B 30 30 FF"},
    {'H', "BB 30 30 48 32 38 38 30 30 FF"},
    {'L', "BB 30 30 4C 36 38 34 30 30 FF"},
    {'X', "BB 30 30 58 30 32 35 FF"},
    {'Y', "BB 30 30 59 30 30 35 FF"},
};

TEST(ParameterTable, EveryRowBuildsItsPinnedFrame) {
    ASSERT_EQ(std::size(kPinned), kParameterCount);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const ParameterRow& row = kParameters[i];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(static_cast<char>(row.command), kPinned[i].letter) << "order of the table";
        EXPECT_EQ(ParameterIndex(row.command), i);
        EXPECT_EQ(row.defaultPayload.size(), row.width);
        ExchangeState s;
        BuildCommandFrame(s, KindByte(row.command, true), row.command,
                          std::string(row.defaultPayload));
        const std::size_t n = CompleteSerialFrame(s);
        EXPECT_EQ(test::SentHex(s, n), kPinned[i].sent);
        EXPECT_EQ(KindByte(row.command, false), kVolatileKind);
    }
}

// The write-all frame of the default payloads is the one the window sends from its initial
// fields: 106 bytes before the end byte.
TEST(ParameterTable, DefaultPayloadsMakeTheWriteAllFrame) {
    std::array<std::string, kParameterCount> payloads;
    std::string expected = "BC 30 30";
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        payloads[i] = std::string(kParameters[i].defaultPayload);
        const std::string frame = kPinned[i].sent;
        // The record: the frame without its kind byte, "00" and end byte, then the separator.
        expected += frame.substr(8, frame.size() - 11);
        if (i + 1 < kParameterCount) expected += " FF";
    }
    ExchangeState s;
    BuildWriteAllFrame(s, WriteAllKindByte(true), payloads);
    EXPECT_EQ(FrameLength(s), 106u);
    EXPECT_EQ(test::SentHex(s, FrameLength(s)), expected);
}

// The range of every row: the default lies in it, the clock takes all of it, and the row's
// encoder carries both ends at the row's width; the number rows say so in their allowed text.
TEST(ParameterTable, RangesHoldTheDefaultAndFitTheEncoding) {
    for (const ParameterRow& row : kParameters) {
        SCOPED_TRACE(row.key);
        EXPECT_LE(row.low, row.high);
        EXPECT_LE(row.high, row.clockMax);
        const std::string payload(row.defaultPayload);
        for (const std::int32_t end : {row.low, row.high}) {
            const std::string n = std::to_string(end);
            std::string encoded;
            switch (row.encoding) {
                case Encoding::Address:
                    encoded = EncodeAddress(n, n, n, n);
                    for (std::size_t g = 0; g < 12; g += 3) {
                        const int octet = std::stoi(payload.substr(g, 3));
                        EXPECT_TRUE(octet >= row.low && octet <= row.high) << payload;
                    }
                    break;
                case Encoding::Signed:
                    encoded = EncodeSigned(end == 0 ? "0" : end > 0 ? "+" + n : n);
                    EXPECT_LE(std::abs(std::stoi(payload)), row.high);
                    break;
                case Encoding::ZeroPadded:
                    encoded = EncodeZeroPadded(n, row.width);
                    EXPECT_GE(std::stoi(payload), row.low);
                    EXPECT_LE(std::stoi(payload), row.high);
                    break;
                case Encoding::TimeOfDay:
                    encoded = EncodeTimeOfDay(end / 3600, end / 60 % 60, end % 60);
                    EXPECT_LE(std::stoi(payload), row.high);
                    break;
            }
            EXPECT_EQ(encoded.size(), row.width) << end;
        }
        if (row.encoding == Encoding::Signed || row.encoding == Encoding::ZeroPadded) {
            EXPECT_EQ(std::string(row.allowed),
                      std::to_string(row.low) + " to " + std::to_string(row.high));
        }
    }
}

}  // namespace
}  // namespace ntp
