// The serial framer cuts the byte stream into the clock's frames and picks up again at the next
// frame after any garbage.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ClockModel.h"
#include "SerialFramer.h"

namespace {

using ntpsim::Bytes;
using ntpsim::ByteView;
using ntpsim::SerialFramer;

// A frame runs from its kind byte, here 0xA0, to the closing 0xFF.
const Bytes kReadAll = {0xA0, '0', '0', 'A', 0xFF};
const Bytes kWriteX = {0xBB, '0', '0', 'X', '0', '2', '5', 0xFF};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The brackets keep the cuts visible: the same bytes split at another place give a different text,
// so comparing two texts also compares the frame boundaries.
std::string Hex(const std::vector<Bytes>& frames) {
    std::string text;
    for (const Bytes& f : frames) text += "[" + ntpsim::FormatHex(f, {}) + "]";
    return text;
}

TEST(SerialFramer, FramesBeginAtAKindByteWhateverCameBefore) {
    struct Row {
        const char* name;
        Bytes stream;
        std::vector<Bytes> frames;
        // Counts the bytes that end up in no frame. In the cut-off row the five bytes from 0xBB on
        // are given up when 0xA0 arrives, hence 5.
        std::size_t skipped;
    };
    // An 0xFF with no frame open is noise like the bytes around it, so 31 FF 32 FF counts 4. After
    // a kind byte it closes the frame whatever lies between, so B0 01 02 FF comes out whole and
    // counts 0.
    const std::vector<Row> rows = {
        {"two frames back to back", Join({kReadAll, kWriteX}), {kReadAll, kWriteX}, 0},
        {"noise before a frame", Join({{0x00, 0x31, 0x7F, 0x12}, kReadAll}), {kReadAll}, 4},
        {"an end byte in the noise", Join({{0x31, 0xFF, 0x32, 0xFF}, kReadAll}), {kReadAll}, 4},
        {"a frame cut off by the next one",
         Join({{0xBB, '0', '0', 'X', '0'}, kReadAll}),
         {kReadAll},
         5},
        {"a kind byte alone, then a frame", Join({{0xBA}, kWriteX}), {kWriteX}, 1},
        {"noise after the last frame", Join({kWriteX, {0x31, 0x32}}), {kWriteX}, 2},
        {"a frame of noise between kind and end byte",
         Join({{0xB0, 0x01, 0x02, 0xFF}, kReadAll}),
         {{0xB0, 0x01, 0x02, 0xFF}, kReadAll},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Whole, and a byte at a time: the same frames.
        for (const std::size_t piece : {row.stream.size(), std::size_t{1}}) {
            // A new framer for each piece size, so neither a half-read frame nor a count carries
            // over.
            SerialFramer framer;
            std::vector<Bytes> frames;
            for (std::size_t at = 0; at < row.stream.size(); at += piece) {
                const ByteView part =
                    ByteView(row.stream).subspan(at, std::min(piece, row.stream.size() - at));
                // A piece may complete no frame, so the results are gathered over all calls.
                for (Bytes& f : framer.Feed(part)) frames.push_back(std::move(f));
            }
            EXPECT_EQ(Hex(frames), Hex(row.frames));
            EXPECT_EQ(framer.TakeSkipped(), row.skipped);
            // Taking the count also resets it, so a second call finds nothing.
            EXPECT_EQ(framer.TakeSkipped(), 0u);
        }
    }
}

TEST(SerialFramer, ARunWithoutEndByteIsDroppedAtTheLongestFrame) {
    SerialFramer framer;
    Bytes run = {0xB0};
    run.resize(SerialFramer::kLongestFrame + 10, '1');
    EXPECT_TRUE(framer.Feed(run).empty());
    // The bytes past the limit count too: once the run is dropped no frame is open, and '1' begins
    // none.
    EXPECT_EQ(framer.TakeSkipped(), run.size());
    EXPECT_EQ(Hex(framer.Feed(kReadAll)), Hex({kReadAll}));
}

// 50 MB of random bytes on the line, then a read-all: it is answered.
TEST(SerialFramer, AReadAllAfter50MBOfRandomBytesIsAnswered) {
    constexpr std::size_t kGarbage = 50u << 20;
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(20261225);
    SerialFramer framer;
    ntpsim::ClockModel clock;
    Bytes chunk(1 << 16);
    std::size_t answered = 0;
    for (std::size_t done = 0; done < kGarbage; done += chunk.size()) {
        for (std::size_t i = 0; i < chunk.size(); i += 4) {
            const std::uint32_t r = random();
            // One draw fills four bytes, lowest first, with shifts of 0, 8, 16 and 24.
            for (std::size_t k = 0; k < 4; ++k)
                chunk[i + k] = static_cast<std::uint8_t>(r >> 8 * k);
        }
        for (const Bytes& frame : framer.Feed(chunk)) {
            answered += !clock.Respond(ntpsim::SimLink::Serial, frame).reply.empty();
        }
    }
    framer.TakeSkipped();
    const std::vector<Bytes> frames = framer.Feed(kReadAll);
    // Must stop the test on a mismatch, since front() below needs a frame.
    ASSERT_EQ(Hex(frames), Hex({kReadAll}));
    const ntpsim::Answer answer = clock.Respond(ntpsim::SimLink::Serial, frames.front());
    EXPECT_EQ(answer.reply.size(), 140u) << answer.description;
    EXPECT_EQ(answered, 0u);  // random bytes that made a command would have changed the clock
}

}  // namespace
