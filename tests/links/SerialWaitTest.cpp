// The serial reply wait against a scripted port: what one wait collects, and what ends it. A
// write-all's wait collects the echoes of all its commands, however they are cut into reads; a
// single command's wait ends at its reply; bytes that are no reply do not end the wait early.
#include <gtest/gtest.h>

#include "Doubles.h"
#include "links/ExchangeDriver.h"
#include "protocol/Frames.h"

using linktest::FakeOperator;
using linktest::Hex;
using linktest::ScriptedSerialTransport;
using Wait = links::SerialTransport::WaitResult;

namespace {

// The echo of one 17-byte frame (the clock answers with the frame, A0 as its first byte).
const QByteArray kEcho = Hex("A0 30 30 47 313932313638303030303031 FF");

struct SerialWait : ::testing::Test {
    SerialWait() { op.link = ntp::Link::Serial; }
    ntp::ExchangeState state;
    FakeOperator op;
    ScriptedSerialTransport serial;
    links::ExchangeDriver driver{state, op, serial};

    // Sends a write-all of twelve gateway frames (17 bytes each), as the save handlers do.
    void SendWriteAll() {
        state.WriteAllActive = 1;
        state.WriteAllLeft = 12;
        state.SentTotal = 0;
        for (int i = 0; i < 12; ++i) {
            ntp::BuildCommandFrame(state, 0xBA, ntp::Command::Gateway,
                                   ntp::EncodeAddress("192", "168", "0", "1"));
            driver.SendCommand();
        }
        ASSERT_TRUE(state.SentFlag);
    }
    static QByteArray Echoes(int n) { return kEcho.repeated(n); }
};

// The twelve echoes cut into reads as a late clock delivers them: the wait takes them all, in
// as many reads as they came, and ends on the twelfth.
TEST_F(SerialWait, AWriteAllCollectsEveryEchoHoweverTheReadsCutThem) {
    struct Case {
        const char* name;
        std::vector<QByteArray> reads;
    };
    const std::vector<Case> cases = {
        {"all at once", {Echoes(12)}},
        {"the last one late", {Echoes(11), Echoes(1)}},
        {"the last two late", {Echoes(10), Echoes(1), Echoes(1)}},
        {"one by one", std::vector<QByteArray>(12, kEcho)},
        {"an echo cut in two", {Echoes(11) + kEcho.left(5), kEcho.mid(5)}},
        {"noise between them", {Echoes(6), Hex("31 32 33"), Echoes(6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serial = ScriptedSerialTransport{};
        op.messages.clear();
        SendWriteAll();
        for (const QByteArray& read : c.reads) serial.script.push_back({Wait::DataArrived, read});
        driver.ReceiveReply();
        EXPECT_TRUE(state.ReplyFlag);
        EXPECT_EQ(state.ReplyLen, 12u * 17u);
        EXPECT_EQ(serial.waits, static_cast<int>(c.reads.size()));
        EXPECT_TRUE(op.messages.isEmpty());
        EXPECT_TRUE(state.WriteAllActive);  // for the evaluation to judge
    }
}

// Echoes missing: the wait ends on the cycle of silence that follows the last one received,
// without a message; the evaluation then finds fewer bytes than were sent.
TEST_F(SerialWait, AWriteAllWithEchoesMissingEndsOnTheSilenceWithWhatCame) {
    SendWriteAll();
    serial.script = {{Wait::DataArrived, Echoes(9)}, {Wait::DataArrived, Echoes(1)}};
    driver.ReceiveReply();
    EXPECT_EQ(state.ReplyLen, 10u * 17u);
    EXPECT_EQ(serial.waits, 3);  // the third is the silent cycle
    EXPECT_TRUE(op.messages.isEmpty());
}

// A single command's wait ends at the read that brought its reply, whole or cut (the rest of a
// cut reply is not taken: the extraction runs through to the end of RecvBuf).
TEST_F(SerialWait, ASingleCommandEndsAtItsReply) {
    struct Case {
        const char* name;
        QByteArray first;
        std::uint32_t replyLen;
    };
    for (const Case& c : {Case{"whole", kEcho, 17u}, Case{"cut", kEcho.left(5), 1024u}}) {
        SCOPED_TRACE(c.name);
        serial = ScriptedSerialTransport{};
        ntp::BuildCommandFrame(state, 0xBA, ntp::Command::Gateway,
                               ntp::EncodeAddress("192", "168", "0", "1"));
        driver.SendCommand();
        serial.script = {{Wait::DataArrived, c.first}, {Wait::DataArrived, kEcho}};
        driver.ReceiveReply();
        EXPECT_EQ(state.ReplyLen, c.replyLen);
        EXPECT_EQ(serial.waits, 1);
    }
}

// Noise: many short reads of bytes that are no reply, then the reply. The wait is bounded in
// time and bytes, not in reads, so the reply is taken.
TEST_F(SerialWait, ManyReadsOfNoiseBeforeTheReplyDoNotEndTheWait) {
    ntp::BuildCommandFrame(state, 0xBA, ntp::Command::Gateway,
                           ntp::EncodeAddress("192", "168", "0", "1"));
    driver.SendCommand();
    for (int i = 0; i < 40; ++i) serial.script.push_back({Wait::DataArrived, Hex("31 32 33")});
    serial.script.push_back({Wait::DataArrived, kEcho});
    driver.ReceiveReply();
    EXPECT_TRUE(state.ReplyFlag);
    EXPECT_EQ(state.ReplyLen, 17u);
    EXPECT_TRUE(op.messages.isEmpty());
}

}  // namespace
