// Reply extraction on both links: the same received bytes through the serial and the LAN variant.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bytes.h"
#include "protocol/Extraction.h"

namespace ntp {
namespace {

using test::operator+;
using test::Hex;
using test::HexText;
using test::ToHex;

constexpr std::uint8_t kOld = 0xEE;     // what ReplyCopy held before the extraction
constexpr std::uint32_t kOldLen = 777;  // what ReplyLen held before

struct Outcome {
    const char* output;  // hex of the stored bytes; the rest of the output buffer is zero
    std::uint32_t count;
};

struct ExtractionRow {
    const char* name;
    std::size_t at;        // index of RecvBuf where the bytes start; all other bytes are zero
    const char* received;  // hex
    Outcome serial;
    Outcome lan;
    friend void PrintTo(const ExtractionRow& row, std::ostream* os) { *os << row.name; }
};

const char* const kGatewayLanDatagram =
    "A0 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 FF 56 20 20 20 20 20 20 20 20 FF";

const ExtractionRow kRows[] = {
    {"LeadingBytesPassedOver",
     0,
     "13 0A A0 30 30 41 FF",
     {"A0 30 30 41 00", 5},
     {"A0 30 30 41 00", 5}},
    {"TwoFrames",
     0,
     "A0 31 FF 55 A0 32 33 FF",
     {"A0 31 00 A0 32 33 00", 7},
     {"A0 31 00 55 A0 32 33 00", 8}},
    {"ZeroInsideFrame", 0, "A0 31 00 32 FF", {"A0 31 00 32 00", 5}, {"A0 31 32 00", 4}},
    {"NoEndByte", 0, "A0 31 32", {"A0 31 32", 1024}, {"A0 31 32", 3}},
    {"NoStartByte", 0, "31 32 FF", {"", 0}, {"", 0}},
    {"GatewayReplyWithTrailer",
     0,
     kGatewayLanDatagram,
     {"A0 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 00", 17},
     {"A0 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 00 56 20 20 20 20 20 20 20 20 00", 27}},
    // Serial: every byte from index 1000 to 1023, the zeros after 31 32 included.
    {"StartByteAt1000", 1000, "A0 31 32", {"A0 31 32", 24}, {"", 0}},
    {"StartByteAt121", 121, "A0 31 FF", {"A0 31 00", 3}, {"A0", 1}},
    {"LanNeverLooksAtIndex122", 122, "A0 31 FF", {"A0 31 00", 3}, {"", 0}},
    {"EmptyBuffer", 0, "", {"", 0}, {"", 0}},
};

ExchangeState Received(const ExtractionRow& row) {
    ExchangeState s;
    test::Put(s.RecvBuf, row.at, Hex(row.received));
    s.ReplyCopy.fill(kOld);
    s.ReplyLen = kOldLen;
    s.DecodePending = 1;
    return s;
}

std::string CopyHex(const ExchangeState& s, std::size_t n) {
    return ToHex(s.ReplyCopy.data(), n);
}

class Extraction : public testing::TestWithParam<ExtractionRow> {};

TEST_P(Extraction, Serial) {
    const ExtractionRow& row = GetParam();
    ExchangeState s = Received(row);
    ExtractSerialReply(s);
    if (row.serial.count == 0) {
        EXPECT_EQ(s.ReplyLen, kOldLen);
        EXPECT_EQ(s.ReplyFlag, 0);
        EXPECT_EQ(s.ReplyCopy, Received(row).ReplyCopy);
        return;
    }
    EXPECT_EQ(s.ReplyLen, row.serial.count);
    EXPECT_EQ(s.ReplyFlag, 1);
    // The whole 1024-byte output buffer is copied: the stored bytes, then zeros.
    test::Bytes expected = Hex(row.serial.output);
    expected.resize(kRecvBufSize, 0);
    EXPECT_EQ(CopyHex(s, kRecvBufSize), ToHex(expected));
}

TEST_P(Extraction, Lan) {
    const ExtractionRow& row = GetParam();
    ExchangeState s = Received(row);
    ExtractLanReply(s);
    EXPECT_EQ(s.ReplyFlag, 0) << "the LAN extraction leaves ReplyFlag to the data event";
    if (row.lan.count == 0) {
        EXPECT_EQ(s.ReplyLen, kOldLen);
        EXPECT_EQ(s.ReplyCopy, Received(row).ReplyCopy);
        return;
    }
    EXPECT_EQ(s.ReplyLen, row.lan.count);
    // 122 bytes copied: the stored bytes, then zeros; bytes from 122 on keep the earlier copy.
    test::Bytes expected = Hex(row.lan.output);
    expected.resize(kLanScanLength, 0);
    expected.resize(kRecvBufSize, kOld);
    EXPECT_EQ(CopyHex(s, kRecvBufSize), ToHex(expected));
}

INSTANTIATE_TEST_SUITE_P(Extraction, Extraction, testing::ValuesIn(kRows), test::RowName{});

TEST(SerialExtraction, FrameWithoutEndByteRunsToTheEndOfTheBuffer) {
    for (const std::size_t at : {0u, 500u, 1023u}) {
        SCOPED_TRACE(at);
        ExchangeState s;
        s.RecvBuf[at] = 0xA0;
        ExtractSerialReply(s);
        EXPECT_EQ(s.ReplyLen, kRecvBufSize - at);
    }
}

TEST(SerialExtraction, TwelveReplyFramesOfAWriteAllAreCountedTogether) {
    ExchangeState s;
    std::size_t at = 0;
    const test::Bytes frame = Hex("A0 30 30 58 30 32 35 FF");  // 8 bytes
    for (int i = 0; i < 12; ++i) {
        test::Put(s.RecvBuf, at, Hex("0D 0A") + frame);  // bytes between frames are dropped
        at += 10;
    }
    ExtractSerialReply(s);
    EXPECT_EQ(s.ReplyLen, 96u);
}

TEST(Extraction, WithoutDecodePendingReplyCopyIsNotTouched) {
    for (const bool lan : {false, true}) {
        SCOPED_TRACE(lan ? "LAN" : "serial");
        ExchangeState s;
        test::Put(s.RecvBuf, 0, Hex(kGatewayLanDatagram));
        s.ReplyCopy.fill(kOld);
        const auto before = s.ReplyCopy;
        lan ? ExtractLanReply(s) : ExtractSerialReply(s);
        EXPECT_EQ(s.ReplyLen, lan ? 27u : 17u);
        EXPECT_EQ(s.ReplyCopy, before);
    }
}

TEST(LanExtraction, LeavesASetReplyFlagSet) {
    ExchangeState s;
    s.ReplyFlag = 1;
    ExtractLanReply(s);  // no start byte
    EXPECT_EQ(s.ReplyFlag, 1);
    test::Put(s.RecvBuf, 0, Hex("A0 31 FF"));
    ExtractLanReply(s);
    EXPECT_EQ(s.ReplyFlag, 1);
    EXPECT_EQ(s.ReplyLen, 3u);
}

TEST(LanExtraction, EchoOfTheSentDatagramWithStartByteCountsItsLength) {
    // The clock's answer to a save repeats the datagram with 0xA0 in place of the kind byte.
    ExchangeState s;
    test::Put(s.RecvBuf, 0, Hex("A0 30 30 4E 30 33 36 30 30 FF 56 50 61 24 24 77 30 72 64 FF"));
    ExtractLanReply(s);
    EXPECT_EQ(s.ReplyLen, 20u);
}

TEST(LanExtraction, BytesLeftByALongerEarlierDatagramAreScannedToo) {
    ExchangeState s;
    test::Put(s.RecvBuf, 0, Hex("A0 31 32 33 34 35 FF"));
    ExtractLanReply(s);
    EXPECT_EQ(s.ReplyLen, 7u);
    test::Put(s.RecvBuf, 0, Hex("A0 39"));  // shorter datagram: 33 34 35 FF still behind it
    ExtractLanReply(s);
    EXPECT_EQ(s.ReplyLen, 7u);
    test::Put(s.RecvBuf, 0, Hex("13 14 15 16 17 18 19"));  // no start byte: nothing changes
    ExtractLanReply(s);
    EXPECT_EQ(s.ReplyLen, 7u);
}

// The LAN intake: the longest datagram the link takes is copied whole and extracted; one byte more
// changes nothing at all; an empty one sets no flag, but a flag already set by an earlier
// datagram of the exchange has the bytes extracted again.
TEST(LanIntake, TakesUpToTheLongestDatagramAndRefusesLongerOnesWhole) {
    std::vector<std::uint8_t> longest(kLanLink.longestDatagram, 0x31);
    longest[0] = kReplyStartByte;
    ExchangeState s;
    EXPECT_EQ(TakeLanDatagram(s, longest), DatagramIntake::Taken);
    EXPECT_TRUE(s.ReplyFlag);
    EXPECT_EQ(s.ReplyLen, kLanLink.scanLength);
    EXPECT_EQ(s.RecvBuf[kLanLink.longestDatagram - 1], 0x31);
    EXPECT_EQ(s.RecvBuf[kLanLink.longestDatagram], 0x00);

    ExchangeState fresh;
    std::vector<std::uint8_t> tooLong(kLanLink.longestDatagram + 1, 0x31);
    tooLong[0] = kReplyStartByte;
    EXPECT_EQ(TakeLanDatagram(fresh, tooLong), DatagramIntake::TooLong);
    EXPECT_FALSE(fresh.ReplyFlag);
    EXPECT_EQ(fresh.ReplyLen, 0u);
    EXPECT_EQ(fresh.RecvBuf[0], 0x00);

    EXPECT_EQ(TakeLanDatagram(fresh, {}), DatagramIntake::Taken);
    EXPECT_FALSE(fresh.ReplyFlag);
    EXPECT_EQ(TakeLanDatagram(fresh, Hex("A0 30 30 41 FF")), DatagramIntake::Taken);
    EXPECT_EQ(fresh.ReplyLen, 5u);
    fresh.ReplyLen = 0;
    EXPECT_EQ(TakeLanDatagram(fresh, {}), DatagramIntake::Taken);
    EXPECT_EQ(fresh.ReplyLen, 5u);
}

}  // namespace
}  // namespace ntp
