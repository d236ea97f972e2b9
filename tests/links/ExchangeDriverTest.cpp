// The exchange driver against transport doubles: what goes out on each link, when the evaluation
// timer is armed, and the failure paths.
#include <gtest/gtest.h>

#include "Doubles.h"
#include "links/ExchangeDriver.h"
#include "protocol/Errors.h"
#include "protocol/Frames.h"

using linktest::FakeOperator;
using linktest::Hex;
using linktest::RecordingUdpTransport;
using linktest::ScriptedSerialTransport;
using Wait = links::SerialTransport::WaitResult;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// One exchange state and one driver over the doubles, new for each test. The order of the members
// matters: udp refers to udpTransport, and driver refers to state, op, udp and serial, so the
// driver must be declared last to be built after them and destroyed before them.
struct DriverFixture : ::testing::Test {
    ntp::ExchangeState state;
    FakeOperator op;
    RecordingUdpTransport udpTransport;
    links::UdpLink udp{udpTransport};
    ScriptedSerialTransport serial;
    links::ExchangeDriver driver{state, op, udp, serial};

    // Puts a 17-byte frame into state: BA, two address digits 30 30, the command 47, twelve digits
    // and the end byte FF. Each part of the address is padded to three digits, so 192, 168, 0, 1
    // becomes 192168000001. The byte counts expected below rest on this length.
    void BuildGateway() {
        ntp::BuildCommandFrame(state, 0xBA, ntp::Command::Gateway,
                               ntp::EncodeAddress("192", "168", "0", "1"));
    }
    // Uses at(), so a test that reads a datagram that was never sent fails with an exception
    // instead of reading outside the vector.
    QByteArray SentBytes(std::size_t i = 0) const { return udpTransport.sent.at(i).data; }
};

using LanDriver = DriverFixture;

TEST_F(LanDriver, SendsTheFrameWithItsTrailerFromPort6869) {
    BuildGateway();
    driver.SendCommand();
    ASSERT_EQ(udpTransport.sent.size(), 1u);
    EXPECT_EQ(udpTransport.rebinds, std::vector<std::uint16_t>{6869});
    // The double stamps each datagram with the port bound at that moment, so this also proves that
    // the rebind came before the send.
    EXPECT_EQ(udpTransport.sent[0].localPort, 6869);
    EXPECT_EQ(udpTransport.sent[0].ipv4, kLoopback);
    EXPECT_EQ(udpTransport.sent[0].port, 8080);
    EXPECT_EQ(SentBytes().toHex(' '),
              Hex("BA3030473139323136383030303030 31FF 56 2020202020202020 FF").toHex(' '));
    // The 17 bytes of the frame plus a trailer of 10: the byte 56, eight password bytes (spaces
    // here, as no password is set) and a second FF.
    EXPECT_EQ(state.SentTotal, 27u);
    EXPECT_TRUE(state.SentFlag);
    EXPECT_EQ(op.timerArmings, 0);  // ReceiveReply arms it
    EXPECT_TRUE(op.messages.isEmpty());
}

TEST_F(LanDriver, ReadAllGoesWithoutTrailer) {
    // With a password set, a trailer would show up in the bytes sent. The frame still ends at its
    // own FF, five bytes in all.
    ntp::SetPassword(state.CurPassword, "secret");
    ntp::BuildCommandFrame(state, 0xA0, ntp::Command::ReadAll, "");
    state.DecodePending = 1;
    driver.SendCommand();
    EXPECT_EQ(SentBytes(), Hex("A0303041FF"));
    EXPECT_EQ(state.SentTotal, 5u);
}

// The link reports a datagram sent once it is handed to the socket; a datagram the socket drops
// shows later as an unanswered exchange, not as a failed send.
TEST_F(LanDriver, ADatagramTheSocketRefusesStillCountsAsSent) {
    // The double still records the datagram but returns false from Send, and the driver must not
    // turn that into a message or a cleared flag.
    udpTransport.accept = false;
    bool sendEvent = false;
    udp.OnDataSend = [&] { sendEvent = true; };
    BuildGateway();
    driver.SendCommand();
    EXPECT_TRUE(state.SentFlag);
    EXPECT_TRUE(sendEvent);
    EXPECT_EQ(op.timerArmings, 0);
    EXPECT_TRUE(op.messages.isEmpty());
}

// Two kinds of refusal end in the same exception type: text that is no integer, and an integer
// outside 1 to 65535. Leading spaces are accepted, and a dollar sign marks hexadecimal, so $50 is
// 5 * 16 = 80.
TEST_F(LanDriver, PortTextIsConvertedAtEverySend) {
    struct Row {
        const char* text;
        int port;           // 0: refused
        const char* error;  // the refusal's message
    } rows[] = {
        {"80", 80, nullptr},
        {"  8080", 8080, nullptr},
        {"$50", 80, nullptr},
        {"65535", 65535, nullptr},
        {"abc", 0, "'abc' is not a valid integer value"},
        {"", 0, "'' is not a valid integer value"},
        {"0", 0, "Недопустимый номер порта 0: допустимы значения от 1 до 65535"},
        {"65536", 0, "Недопустимый номер порта 65536: допустимы значения от 1 до 65535"},
        {"-80", 0, "Недопустимый номер порта -80: допустимы значения от 1 до 65535"},
    };
    for (const Row& row : rows) {
        // All rows share one driver and one set of doubles, so the records are emptied first. The
        // refused rows follow rows that were sent, so the SentFlag check below also shows that a
        // flag from an earlier send does not survive.
        SCOPED_TRACE(row.text);
        udpTransport.sent.clear();
        udpTransport.rebinds.clear();
        op.timerArmings = 0;
        op.port = QString::fromUtf8(row.text);
        BuildGateway();
        if (row.port) {
            driver.SendCommand();
            ASSERT_EQ(udpTransport.sent.size(), 1u);
            EXPECT_EQ(udpTransport.sent[0].port, row.port);
        } else {
            try {
                driver.SendCommand();
                // Records the failure without leaving the loop, so the remaining rows are still
                // tried.
                ADD_FAILURE() << "no error";
            } catch (const ntp::PlatformError& e) {
                EXPECT_STREQ(e.what(), row.error);
            }
            EXPECT_TRUE(udpTransport.sent.empty());
            EXPECT_EQ(udpTransport.rebinds.size(), 1u);  // the local port was already set
            EXPECT_FALSE(state.SentFlag);
            EXPECT_EQ(op.timerArmings, 0);
        }
    }
}

TEST_F(LanDriver, HostNamesAreLookedUpAndAnUnresolvableOneAsksOnce) {
    udpTransport.names[QStringLiteral("clock.local")] = 0x7F000002;
    op.host = QStringLiteral("clock.local");
    BuildGateway();
    driver.SendCommand();
    ASSERT_EQ(udpTransport.sent.size(), 1u);
    EXPECT_EQ(udpTransport.sent[0].ipv4, 0x7F000002u);
    EXPECT_EQ(udp.LastSendAddress(), 0x7F000002u);

    // Unresolvable, the handler cancels.
    int asked = 0;
    // Leaves its argument untouched, which the link takes as a cancel.
    udp.OnInvalidHost = [&](bool&) { ++asked; };
    op.host = QStringLiteral("nowhere.invalid");
    BuildGateway();
    // The inner try checks the message and throws again, so that EXPECT_THROW can check the type
    // of the same exception.
    EXPECT_THROW(
        {
            try {
                driver.SendCommand();
            } catch (const ntp::PlatformError& e) {
                EXPECT_STREQ(e.what(), "Host Lookup Canceled");
                throw;
            }
        },
        ntp::PlatformError);
    EXPECT_EQ(asked, 1);
    // Still the one datagram of the first send: the cancelled one never reached the transport.
    EXPECT_EQ(udpTransport.sent.size(), 1u);

    // The handler gives a dotted address: the send goes on to it.
    udp.OnInvalidHost = [&](bool& handled) {
        // The new host goes to the link, not to op.host, so it serves this send only. The next
        // SendCommand takes the host from the operator again, which is why the last part below is
        // asked about nowhere.invalid once more.
        udp.SetRemoteHost(QStringLiteral("127.0.0.3"));
        handled = true;
    };
    driver.SendCommand();
    ASSERT_EQ(udpTransport.sent.size(), 2u);
    EXPECT_EQ(udpTransport.sent[1].ipv4, 0x7F000003u);

    // The handler gives another unresolvable name: abandoned after one question.
    asked = 0;
    udp.OnInvalidHost = [&](bool& handled) {
        ++asked;
        udp.SetRemoteHost(QStringLiteral("still.invalid"));
        handled = true;
    };
    EXPECT_THROW(driver.SendCommand(), ntp::PlatformError);
    EXPECT_EQ(asked, 1);
}

TEST_F(LanDriver, NullAddressIsRefused) {
    op.host = QStringLiteral("0.0.0.0");
    BuildGateway();
    try {
        driver.SendCommand();
        ADD_FAILURE() << "no error";
    } catch (const ntp::PlatformError& e) {
        EXPECT_STREQ(e.what(), "Null Remote Address");
    }
    EXPECT_TRUE(udpTransport.sent.empty());
    EXPECT_FALSE(state.SentFlag);
}

TEST_F(LanDriver, ReceiveReplyClearsTheReplyStateAndArmsTheTimer) {
    // Leftovers of an earlier exchange, and a buffer filled with a non-zero byte, so that the
    // clearing can be seen.
    state.SentFlag = state.ReplyFlag = 1;
    state.ReplyLen = 27;
    state.RecvBuf.fill(0x55);
    driver.ReceiveReply();
    EXPECT_FALSE(state.SentFlag);
    EXPECT_FALSE(state.ReplyFlag);
    EXPECT_EQ(state.ReplyLen, 0u);
    EXPECT_EQ(state.RecvBuf[0], 0);
    // The last byte of the 1024-byte buffer: the whole of it is cleared, not just the 27 bytes of
    // the old reply.
    EXPECT_EQ(state.RecvBuf[1023], 0);
    EXPECT_EQ(op.timerArmings, 1);
}

// The same fixture with the serial link in use. The driver asks for the link when it works, so
// setting it after the driver is built is enough. The UDP double stays attached to show that
// nothing leaves by it.
struct SerialDriver : DriverFixture {
    SerialDriver() { op.link = ntp::Link::Serial; }
};

TEST_F(SerialDriver, WritesTheFrameThroughItsEndByte) {
    BuildGateway();
    driver.SendCommand();
    ASSERT_EQ(serial.writes.size(), 1u);
    // The 17 bytes alone: the password trailer is not written on the serial link.
    EXPECT_EQ(serial.writes[0], Hex("BA 30 30 47 313932313638303030303031 FF"));
    EXPECT_EQ(serial.discardsAtWrite, std::vector<int>{0});  // stale input dropped first
    EXPECT_TRUE(state.SentFlag);
    // On this link a successful single send arms the timer itself, whereas on the LAN ReceiveReply
    // does.
    EXPECT_EQ(op.timerArmings, 1);
    EXPECT_TRUE(udpTransport.sent.empty());
}

TEST_F(SerialDriver, RefusedWriteReportsAndArmsNothing) {
    // A closed port makes the double refuse StartWrite.
    serial.open = false;
    BuildGateway();
    driver.SendCommand();
    EXPECT_EQ(op.messages, QStringList{"Ошибка передачи"});
    EXPECT_FALSE(state.SentFlag);
    EXPECT_EQ(op.timerArmings, 0);
}

TEST_F(SerialDriver, WriteAllCountsDownAndOnlyTheLastIsAwaited) {
    state.WriteAllActive = 1;
    state.WriteAllLeft = 12;
    state.SentTotal = 0;
    for (int i = 0; i < 11; ++i) {
        BuildGateway();
        driver.SendCommand();
        EXPECT_FALSE(state.SentFlag);
    }
    // Each of the first eleven commands adds its 17 bytes, 187 in all, and takes one off the
    // count, 12 down to 1. None sets SentFlag or arms the timer.
    EXPECT_EQ(state.SentTotal, 11u * 17u);
    EXPECT_EQ(state.WriteAllLeft, 1u);
    EXPECT_EQ(op.timerArmings, 0);
    BuildGateway();
    driver.SendCommand();
    EXPECT_TRUE(state.SentFlag);
    EXPECT_EQ(op.timerArmings, 1);
    EXPECT_EQ(state.WriteAllLeft, 1u);  // the evaluation counts the last one
    // Stale input is dropped before the first command only: the replies to the others arrive
    // while the rest are sent.
    EXPECT_EQ(serial.discardsAtWrite, std::vector<int>{0});
}

TEST_F(SerialDriver, RefusedWriteDuringWriteAllEndsTheWriteAll) {
    state.WriteAllActive = 1;
    state.WriteAllLeft = 12;
    // The double counts refused writes too, so the fourth command is write number 4 and goes
    // through.
    serial.refuseWriteNumber = 3;
    for (int i = 0; i < 4; ++i) {
        BuildGateway();
        driver.SendCommand();
    }
    EXPECT_EQ(op.messages, QStringList{"Ошибка передачи"});
    EXPECT_FALSE(state.WriteAllActive);
    // Two accepted writes of 17 bytes, which also took the count from 12 to 10. Neither the
    // refused write nor the single command after it changes these two values.
    EXPECT_EQ(state.SentTotal, 34u);
    EXPECT_EQ(state.WriteAllLeft, 10u);
    // A refusal during a write-all arms the timer, unlike the refusal of a single command.
    EXPECT_EQ(op.timerArmings, 2);  // the failure, then the fourth as a single command
    EXPECT_TRUE(state.SentFlag);
}

TEST_F(SerialDriver, ReplyIsExtractedAndEndsTheWait) {
    // Two stray bytes come before the start byte A0. The reply is counted from A0 through FF, so
    // it is 6 bytes long and not 8.
    serial.script = {{Wait::DataArrived, Hex("13 0A A0 30 30 47 31 FF")}};
    driver.ReceiveReply();
    EXPECT_TRUE(state.ReplyFlag);
    EXPECT_EQ(state.ReplyLen, 6u);
    EXPECT_TRUE(op.messages.isEmpty());
    EXPECT_EQ(serial.waits, 1);
}

// A driver built for the serial link alone (the command-line tool's) needs no UDP part: it runs
// the serial exchange as the window's does, and with the LAN link in use it sends nothing.
TEST(SerialOnlyDriver, RunsTheSerialLinkAndSendsNothingOnTheLan) {
    ntp::ExchangeState state;
    FakeOperator op;
    ScriptedSerialTransport serial;
    // The constructor without a UDP link.
    links::ExchangeDriver driver{state, op, serial};
    op.link = ntp::Link::Serial;
    ntp::BuildCommandFrame(state, 0xBA, ntp::Command::Gateway,
                           ntp::EncodeAddress("192", "168", "0", "1"));
    serial.script = {{Wait::DataArrived, Hex("A0 30 30 47 31 FF")}};
    driver.SendCommand();
    EXPECT_TRUE(state.SentFlag);
    driver.ReceiveReply();
    EXPECT_TRUE(state.ReplyFlag);
    EXPECT_EQ(serial.writes.size(), 1u);

    op.link = ntp::Link::Lan;
    driver.SendCommand();
    // With no UDP link to use, the send does nothing and says nothing; the cleared flag is the
    // only sign of it.
    EXPECT_FALSE(state.SentFlag);
    EXPECT_EQ(serial.writes.size(), 1u);
    EXPECT_TRUE(op.messages.isEmpty());
}

TEST_F(SerialDriver, ReadsWithoutStartByteWaitAnotherCycle) {
    // The first read holds an end byte but no start byte A0, so it does not count as a reply.
    serial.script = {{Wait::DataArrived, Hex("31 32 FF")}, {Wait::DataArrived, Hex("A0 31 FF")}};
    driver.ReceiveReply();
    EXPECT_EQ(state.ReplyLen, 3u);
    EXPECT_EQ(serial.waits, 2);
}

TEST_F(SerialDriver, ReplyWithoutEndByteRunsToTheEndOfTheBuffer) {
    serial.script = {{Wait::DataArrived, Hex("00 00 A0 30 30 47 31 39")}};
    driver.ReceiveReply();
    // The reply starts at index 2 and no FF follows, so its length is everything from there to the
    // end of the 1024-byte buffer, not the six bytes that came.
    EXPECT_EQ(state.ReplyLen, 1024u - 2u);
}

TEST_F(SerialDriver, SilenceEndsWithNoReply) {
    state.WriteAllActive = 1;
    // The script is empty, so the first wait times out. That ends the write-all as well and still
    // arms the timer.
    driver.ReceiveReply();
    EXPECT_EQ(op.messages, QStringList{"Нет ответа"});
    EXPECT_FALSE(state.WriteAllActive);
    EXPECT_EQ(op.timerArmings, 1);
    EXPECT_EQ(state.ReplyLen, 0u);
    EXPECT_FALSE(state.ReplyFlag);
}

TEST_F(SerialDriver, RefusedReadReportsAndTheWaitGoesOn) {
    // A step without bytes makes the double refuse the read although the wait announced data.
    serial.script = {{Wait::DataArrived, std::nullopt}, {Wait::DataArrived, Hex("A0 31 FF")}};
    driver.ReceiveReply();
    EXPECT_EQ(op.messages, QStringList{"Ошибка приёма"});
    EXPECT_EQ(state.ReplyLen, 3u);
}

TEST_F(SerialDriver, WaitsThatFailForEverAreBounded) {
    serial.whenScriptEnds = Wait::Failed;
    driver.ReceiveReply();
    // Failed waits give one message for the whole run, while the refused reads below give one
    // each. Both stop at the same limit.
    EXPECT_EQ(op.messages, QStringList{"Ошибка приёма"});
    EXPECT_EQ(serial.waits, links::ExchangeDriver::kMaxFailedCycles);

    // Reads refused every time: one message per refusal, then the wait ends.
    op.messages.clear();
    serial.waits = 0;
    serial.script.clear();
    // The script must hold more steps than kMaxFailedCycles, or the count would not show the limit
    // at work.
    for (int i = 0; i < 100; ++i) serial.script.push_back({Wait::DataArrived, std::nullopt});
    driver.ReceiveReply();
    EXPECT_EQ(op.messages.size(), links::ExchangeDriver::kMaxFailedCycles);
}

TEST_F(SerialDriver, ALineThatNeverSendsAReplyEndsTheWait) {
    // Another device on the port: bytes keep coming, none of them a start byte, a full read
    // each time (the line is never silent).
    const QByteArray flood(1024, '1');
    for (int i = 0; i < 100; ++i) serial.script.push_back({Wait::DataArrived, flood});
    state.WriteAllActive = 1;
    driver.ReceiveReply();
    EXPECT_EQ(op.messages, QStringList{"Ошибка приёма"});
    // The limit is in bytes, and each read brings 1024 of them. The 100 scripted reads must bring
    // more than the limit, or the script would run out and the wait would end on silence with the
    // other message.
    EXPECT_EQ(serial.waits,
              static_cast<int>(links::ExchangeDriver::kMaxBytesWithoutReply / flood.size()));
    EXPECT_FALSE(state.WriteAllActive);
    EXPECT_EQ(op.timerArmings, 1);
}

}  // namespace
