// ntpclock-cli's serial write-all on a line that carries a stray frame among the twelve echoes:
// an old read-all record or the echo of another letter, before or after an echo, early or just
// before the last echo of a clock that answers late. The stray is passed over and traced with
// its reason, the twelve echoes are the reply, and nothing goes out again.
#include <gtest/gtest.h>

#include "DeviceName.h"
#include "Harness.h"
#include "support/PtyClockPeer.h"

namespace faulttest {
namespace {

using clitest::CliResult;
using clitest::RunCli;
using testsupport::Bytes;
using testsupport::PtyClockPeer;

constexpr std::size_t kLetterIndex = 3;
constexpr std::size_t kWriteAllFrames = 12;

std::string Shown(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

// A read-all record of the time display, as an earlier read's reply carries it.
const Bytes kOldReadAllRecord = {0xA0, '0', '0', 'X', '0', '1', '0', 0xFF};

TEST(CliSerialStrayTest, AStrayFrameAmongTheEchoesIsPassedOver) {
    struct Case {
        const char* name;
        std::size_t atFrame;  // the write-all's frame (from 1) whose answer carries the stray
        bool strayFirst;      // the stray before that frame's echo, else after it
        bool otherLetter;     // the echo of the write-all's first frame again, else an old record
        int lateMs;           // every answer this late
        const char* reason;   // what the trace gives as the reason
    };
    const Case cases[] = {
        {"an old record in the middle", 5, true, false, 0,
         "passed over: 'X' with '010', not the '025' sent with write-all"},
        {"another letter's echo in the middle", 7, false, true, 0,
         "passed over: 'G' as echo 8 of write-all"},
        {"an old record before the late last echo", 12, true, false, 3,
         "passed over: 'X' as echo 12 of write-all"},
        {"another letter's echo before the late last echo", 11, false, true, 3,
         "passed over: 'G' as echo 12 of write-all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyClockPeer peer;
        DeviceName name(peer);
        ASSERT_TRUE(name.Linked());
        peer.SetReplyDelayMs(c.lateMs);
        PtyClockPeer* p = &peer;
        Bytes firstEcho;
        peer.SetCustomAnswer([p, &c, &firstEcho](const Bytes& frame) -> std::optional<Bytes> {
            // Frame 1 is the read-all before the write-all.
            const std::size_t k = p->FrameCount() - 1;
            if (k < 1 || frame.size() <= kLetterIndex) return std::nullopt;
            Bytes echo = frame;
            echo[0] = 0xA0;
            if (k == 1) firstEcho = echo;
            if (k != c.atFrame) return std::nullopt;
            const Bytes stray = c.otherLetter ? firstEcho : kOldReadAllRecord;
            Bytes both = c.strayFirst ? stray : echo;
            const Bytes& second = c.strayFirst ? echo : stray;
            both.insert(both.end(), second.begin(), second.end());
            return both;
        });
        const CliResult r =
            RunCli({"write", "--sync-period", "120", "--no-verify", "--serial",
                    QString::fromStdString(name.Path()), "--baud", "115200", "--trace"});
        EXPECT_EQ(r.exit, 0) << Shown(r);
        EXPECT_TRUE(r.err.contains(c.reason)) << Shown(r);
        EXPECT_EQ(peer.FrameCount(), 1 + kWriteAllFrames) << "the write-all went out once";
        // The sync period's frame (the sixth) is answered by the clock itself, which takes it.
        EXPECT_EQ(peer.Params().syncPeriod, "00120");
    }
}

}  // namespace
}  // namespace faulttest
