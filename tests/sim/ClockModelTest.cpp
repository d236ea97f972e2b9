// The simulated clock answers the frames that the tool's own frame builders produce.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ClockModel.h"
#include "ReplyPlan.h"
#include "protocol/ExchangeState.h"
#include "protocol/Frames.h"

namespace {

using ntp::Command;
using ntpsim::Bytes;
using ntpsim::ClockModel;
using ntpsim::SimLink;

constexpr bool kNonVolatile = true;
constexpr bool kVolatile = false;

// The empty second argument hides nothing, so a failed comparison prints every byte of both
// frames. PrintedBytesHidePasswordFields passes a real mask instead.
std::string Hex(const Bytes& bytes) {
    return ntpsim::FormatHex(bytes, {});
}

// The send buffer is larger than a frame, so only the first n bytes are copied, n being the length
// returned by the Complete call. It must not exceed the size of SendBuf.
Bytes Sent(const ntp::ExchangeState& state, std::size_t n) {
    return Bytes(state.SendBuf.begin(), state.SendBuf.begin() + static_cast<std::ptrdiff_t>(n));
}

// A single command as the LAN link sends it, with the password trailer of `password`.
Bytes LanFrame(Command command, const std::string& payload, bool nonVolatile,
               const std::string& password = "") {
    ntp::ExchangeState state;
    // The password has to be in the state before CompleteLanFrame, which is the step that adds the
    // trailer: 'V', eight password bytes padded with blanks, and 0xFF, ten bytes in all. The
    // default empty password still gives a full trailer.
    ntp::SetPassword(state.CurPassword, password);
    ntp::BuildCommandFrame(state, ntp::KindByte(command, nonVolatile), command, payload);
    return Sent(state, ntp::CompleteLanFrame(state));
}

// Takes the kind byte as it is instead of deriving it, so the tests can also form replies (0xA0)
// and requests of a kind that does not fit the command. The frame ends at its 0xFF without a
// password trailer, so it also serves as the bare request on the UDP link.
Bytes SerialFrame(std::uint8_t kind, Command command, const std::string& payload) {
    ntp::ExchangeState state;
    ntp::BuildCommandFrame(state, kind, command, payload);
    return Sent(state, ntp::CompleteSerialFrame(state));
}

Bytes LanReadAll() {
    ntp::ExchangeState state;
    // With a decode pending, CompleteLanFrame leaves the password trailer off. Without this line
    // the frame would carry the ten trailer bytes, as the "udp read-all with a trailer" row does.
    state.DecodePending = 1;
    ntp::BuildCommandFrame(state, ntp::KindByte(Command::ReadAll, false), Command::ReadAll, "");
    return Sent(state, ntp::CompleteLanFrame(state));
}

// Packs all twelve parameters into one frame of 117 bytes: the kind byte and "00" (3), twelve
// records of letter, payload and 0xFF (24 + 80), and the trailer (10). The payloads must be in the
// order of kParameterOrder.
Bytes LanWriteAll(const std::array<std::string, 12>& payloads, bool nonVolatile,
                  const std::string& password = "") {
    ntp::ExchangeState state;
    ntp::SetPassword(state.CurPassword, password);
    ntp::BuildWriteAllFrame(state, ntp::WriteAllKindByte(nonVolatile), payloads);
    return Sent(state, ntp::CompleteLanFrame(state));
}

// Works on its own copy, so the caller can still compare against the request. The frame must not
// be empty.
Bytes WithFirstByte(Bytes bytes, std::uint8_t first) {
    bytes[0] = first;
    return bytes;
}

Bytes WrongPasswordEcho(const Bytes& request) {
    Bytes reply = WithFirstByte(request, 0xA0);
    // The trailer is the last ten bytes, so this index is its 'V', which the clock turns into 'E'
    // when it rejects the password. Only a request with a trailer may be passed in, since a
    // shorter one would be marked in the wrong place or out of bounds.
    reply[reply.size() - 10] = 'E';
    return reply;
}

// Other values for every parameter.
std::array<std::string, 12> OtherPayloads() {
    // The entries follow kParameterOrder, because the tests pair values[i] with
    // kParameterOrder[i]. Each must differ from its default, or reading it back would not show
    // that a write was taken. Each must also keep the payload length of its parameter, since the
    // expected frame sizes (107, 117 and 140) depend on it.
    return {ntp::EncodeAddress("10", "0", "0", "254"),
            ntp::EncodeAddress("255", "255", "0", "0"),
            ntp::EncodeAddress("10", "0", "0", "7"),
            ntp::EncodeAddress("10", "0", "0", "1"),
            ntp::EncodeSigned("-7"),
            ntp::EncodeZeroPadded("120", 5),
            ntp::EncodeZeroPadded("600", 5),
            ntp::EncodeSigned("+5"),
            ntp::EncodeTimeOfDay(6, 30, 15),
            ntp::EncodeTimeOfDay(23, 59, 59),
            ntp::EncodeZeroPadded("99", 3),
            ntp::EncodeZeroPadded("0", 3)};
}

// The read-all reply on the LAN link: the write-all frame through its end byte, 0xA0 first.
Bytes LanReadAllReply(const std::array<std::string, 12>& payloads) {
    // The volatility chosen here has no effect on the result: it only sets the kind byte, which is
    // overwritten with 0xA0.
    Bytes frame = WithFirstByte(LanWriteAll(payloads, kNonVolatile), 0xA0);
    // Cuts the ten-byte trailer off the 117-byte write-all frame, since a read-all reply carries
    // no password.
    frame.resize(107);
    return frame;
}

// The read-all reply on the serial link: the twelve single frames, each with 0xA0 first.
Bytes SerialReadAllReply(const std::array<std::string, 12>& payloads, std::size_t count = 12) {
    Bytes reply;
    for (std::size_t i = 0; i < count; ++i) {
        // A single frame has five bytes around its payload: kind, "00", letter and 0xFF. With 80
        // payload bytes the twelve frames make 12 * 5 + 80 = 140 bytes. A count of 4 gives the
        // four address frames that answer a serial set-defaults, 4 * 17 = 68 bytes.
        const Bytes frame = SerialFrame(0xA0, ntp::kParameterOrder[i], payloads[i]);
        reply.insert(reply.end(), frame.begin(), frame.end());
    }
    return reply;
}

Bytes Respond(ClockModel& clock, SimLink link, const Bytes& request) {
    return clock.Respond(link, request).reply;
}

TEST(ClockModel, ReadAllOfTheInitialValuesOnBothLinks) {
    ClockModel clock;
    const Bytes udp = Respond(clock, SimLink::Udp, LanReadAll());
    ASSERT_EQ(udp.size(), 107u);
    EXPECT_EQ(Hex(udp), Hex(LanReadAllReply(ntp::DefaultPayloads())));
    // The comparison above builds its expectation with the frame builders, so this literal pins
    // the bytes independently of them: 0xA0, "00", 'G', "192168000001" and the end byte.
    EXPECT_EQ(Hex(Bytes(udp.begin(), udp.begin() + 17)),
              "A0 30 30 47 31 39 32 31 36 38 30 30 30 30 30 31 FF");

    const Bytes serial = Respond(clock, SimLink::Serial, SerialFrame(0xA0, Command::ReadAll, ""));
    ASSERT_EQ(serial.size(), 140u);
    EXPECT_EQ(Hex(serial), Hex(SerialReadAllReply(ntp::DefaultPayloads())));
}

// Each write is echoed with 0xA0 first, and the next read-all carries the new value.
TEST(ClockModel, SingleWritesAreEchoedAndReadBack) {
    const std::array<std::string, 12> values = OtherPayloads();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Command command = ntp::kParameterOrder[i];
        SCOPED_TRACE(std::string(1, static_cast<char>(command)));
        // A fresh clock for each parameter, so that the expected read-all differs from the
        // defaults in exactly one record and a write that spills into another parameter shows up.
        ClockModel clock;
        const Bytes udpWrite = LanFrame(command, values[i], kNonVolatile);
        EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, udpWrite)), Hex(WithFirstByte(udpWrite, 0xA0)));
        std::array<std::string, 12> expected = ntp::DefaultPayloads();
        expected[i] = values[i];
        EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, LanReadAll())), Hex(LanReadAllReply(expected)));

        // The serial link gets its own clock, since the first one already holds the new value and
        // would hide a serial write that was not taken.
        ClockModel serialClock;
        const Bytes serialWrite = SerialFrame(ntp::KindByte(command, true), command, values[i]);
        EXPECT_EQ(Hex(Respond(serialClock, SimLink::Serial, serialWrite)),
                  Hex(WithFirstByte(serialWrite, 0xA0)));
        EXPECT_EQ(serialClock.Working(command), values[i]);
    }
}

// The echo of a value that is not taken is the same as that of an accepted write, so the reply
// alone cannot tell them apart. The test therefore also checks the description and both stored
// values.
TEST(ClockModel, ValuesOutsideTheEncodingsAreEchoedButNotTaken) {
    struct Row {
        const char* name;
        Command command;
        const char* payload;
    };
    // Most rows keep the right length and break one rule: 256 in the third octet, or 86400 where
    // the last second of a day is 86399. "25525525500" has 11 digits instead of 12, and "0360 "
    // has five characters with a blank in place of the last digit.
    const Row rows[] = {
        {"octet above 255", Command::Gateway, "192168256001"},
        {"short address", Command::Mask, "25525525500"},
        {"letter in correction", Command::SecondCorrection, "+1x"},
        {"correction without sign", Command::SecondCorrection, "005"},
        {"time zone beyond 12", Command::TimeZone, "+13"},
        {"second 86400", Command::DayTime, "86400"},
        {"interval 100", Command::TimeInterval, "100"},
        {"period with a blank", Command::SyncPeriod, "0360 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClockModel clock;
        const std::string before = clock.Working(row.command);
        const Bytes request = LanFrame(row.command, row.payload, kNonVolatile);
        const ntpsim::Answer answer = clock.Respond(SimLink::Udp, request);
        EXPECT_EQ(Hex(answer.reply), Hex(WithFirstByte(request, 0xA0)));
        EXPECT_NE(answer.description.find("not taken"), std::string::npos) << answer.description;
        EXPECT_EQ(clock.Working(row.command), before);
        // The request is a non-volatile write, so the stored copy must be checked as well as the
        // working one. On a new clock both start out equal, which is why one saved value serves
        // for both.
        EXPECT_EQ(clock.NonVolatile(row.command), before);
    }
}

TEST(ClockModel, SetDefaultsResetsTheNetworkParametersOnly) {
    const std::array<std::string, 12> other = OtherPayloads();
    ClockModel clock;
    // T is written along with the four addresses so that there is a changed value outside the
    // network parameters, which must outlive the reset.
    for (std::size_t i = 0; i < 5; ++i) {  // G, M, C, S and T
        Respond(clock, SimLink::Udp, LanFrame(ntp::kParameterOrder[i], other[i], kNonVolatile));
    }
    const Bytes request = LanFrame(Command::SetDefaults, "", kNonVolatile);
    ASSERT_EQ(request.size(), 15u);
    const Bytes reply = Respond(clock, SimLink::Udp, request);
    ASSERT_EQ(reply.size(), 69u);
    Bytes expected = LanReadAllReply(ntp::DefaultPayloads());
    // Keeps the head and the four address records: 3 + 4 * (1 + 12 + 1) = 59 bytes. The ten-byte
    // trailer of the request follows, which gives the 69 bytes of the reply.
    expected.resize(59);
    expected.insert(expected.end(), request.end() - 10, request.end());
    EXPECT_EQ(Hex(reply), Hex(expected));
    EXPECT_EQ(clock.Working(Command::SecondCorrection), other[4]);
    // The request was non-volatile, so the defaults must also have replaced the stored values. If
    // only the working values had been reset, the other gateway would come back here.
    clock.PowerCycle();
    EXPECT_EQ(clock.Working(Command::Gateway), ntp::DefaultPayloads()[0]);

    const Bytes serial =
        Respond(clock, SimLink::Serial, SerialFrame(0xBA, Command::SetDefaults, ""));
    EXPECT_EQ(Hex(serial), Hex(SerialReadAllReply(ntp::DefaultPayloads(), 4)));
    EXPECT_EQ(serial.size(), 68u);
}

// The gateway is saved with kind 0xBA, then reset with 0xB0, which touches only the working value.
// The power cycle loads the working values from the non-volatile ones again, so the saved gateway
// returns.
TEST(ClockModel, VolatileSetDefaultsIsUndoneByAPowerCycle) {
    ClockModel clock;
    const std::string gateway = OtherPayloads()[0];
    Respond(clock, SimLink::Serial, SerialFrame(0xBA, Command::Gateway, gateway));
    Respond(clock, SimLink::Serial, SerialFrame(0xB0, Command::SetDefaults, ""));
    EXPECT_EQ(clock.Working(Command::Gateway), ntp::DefaultPayloads()[0]);
    clock.PowerCycle();
    EXPECT_EQ(clock.Working(Command::Gateway), gateway);
}

TEST(ClockModel, AWrongPasswordIsMarkedAndNothingIsTaken) {
    ClockModel clock;
    ASSERT_TRUE(clock.SetWritePassword("s3cret"));
    const std::string period = ntp::EncodeZeroPadded("120", 5);
    // The three cases are no password at all, a prefix of the right one and the right letters in
    // the wrong case, so a comparison that is partial or ignores case would fail.
    for (const std::string& wrong : {std::string(), std::string("s3cre"), std::string("S3CRET")}) {
        SCOPED_TRACE(wrong);
        const Bytes request = LanFrame(Command::SyncPeriod, period, kNonVolatile, wrong);
        const ntpsim::Answer answer = clock.Respond(SimLink::Udp, request);
        EXPECT_EQ(Hex(answer.reply), Hex(WrongPasswordEcho(request)));
        EXPECT_NE(answer.description.find("wrong password"), std::string::npos);
        // Set-defaults normally answers with the network records. With a wrong password it must
        // fall back to the marked echo of the request, like any other write.
        const Bytes defaults = LanFrame(Command::SetDefaults, "", kNonVolatile, wrong);
        EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, defaults)), Hex(WrongPasswordEcho(defaults)));
    }
    EXPECT_EQ(clock.Working(Command::SyncPeriod), "03600");

    const Bytes right = LanFrame(Command::SyncPeriod, period, kNonVolatile, "s3cret");
    EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, right)), Hex(WithFirstByte(right, 0xA0)));
    EXPECT_EQ(clock.Working(Command::SyncPeriod), period);
}

TEST(ClockModel, PasswordChangeTakesTheNewPassword) {
    ClockModel clock;
    ASSERT_TRUE(clock.SetWritePassword("old"));
    // The trailer carries the old password, which authorises the change, and the payload carries
    // the new one. The length is 4 + 8 + 1 + 10 = 23, so the trailer starts at index 13.
    const Bytes change =
        LanFrame(Command::Password, ntp::EncodePassword("new12345"), kNonVolatile, "old");
    ASSERT_EQ(change.size(), 23u);
    const Bytes reply = Respond(clock, SimLink::Udp, change);
    EXPECT_EQ(Hex(reply), Hex(WithFirstByte(change, 0xA0)));
    EXPECT_EQ(reply[3], 'P');
    EXPECT_EQ(reply[13], 'V');

    const std::string mask = ntp::EncodeAddress("255", "255", "0", "0");
    const Bytes withOld = LanFrame(Command::Mask, mask, kNonVolatile, "old");
    // The reply to a write has the length of the request, so the index of the 'V' or 'E' mark can
    // be computed from the request.
    EXPECT_EQ(Respond(clock, SimLink::Udp, withOld)[withOld.size() - 10], 'E');
    const Bytes withNew = LanFrame(Command::Mask, mask, kNonVolatile, "new12345");
    EXPECT_EQ(Respond(clock, SimLink::Udp, withNew)[withNew.size() - 10], 'V');
    EXPECT_EQ(clock.Working(Command::Mask), mask);
    clock.PowerCycle();
    EXPECT_EQ(clock.WritePassword(), "new12345");
}

TEST(ClockModel, RefusedAndUnauthorisedPasswordChangesKeepThePassword) {
    ClockModel clock;
    ASSERT_TRUE(clock.SetWritePassword("old"));
    clock.SetRefusePasswordChange(true);
    const Bytes refused =
        LanFrame(Command::Password, ntp::EncodePassword("new"), kNonVolatile, "old");
    // The password in the trailer is right here, so 'E' comes from the refusal setting. The mark
    // is the same as for a wrong password and does not tell the two cases apart.
    EXPECT_EQ(Respond(clock, SimLink::Udp, refused)[13], 'E');
    EXPECT_EQ(clock.WritePassword(), "old");

    // Refusal is switched off so that the wrong password is the only reason left for the change to
    // fail.
    clock.SetRefusePasswordChange(false);
    const Bytes wrong =
        LanFrame(Command::Password, ntp::EncodePassword("new"), kNonVolatile, "bad");
    EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, wrong)), Hex(WrongPasswordEcho(wrong)));
    EXPECT_EQ(clock.WritePassword(), "old");
}

TEST(ClockModel, PowerCycleKeepsOnlyNonVolatileWrites) {
    ClockModel clock;
    const std::string period = ntp::EncodeZeroPadded("120", 5);
    const std::string timeout = ntp::EncodeZeroPadded("600", 5);
    Respond(clock, SimLink::Udp, LanFrame(Command::SyncPeriod, period, kVolatile));
    Respond(clock, SimLink::Serial, SerialFrame(0xBB, Command::DcfTimeout, timeout));
    // The password change has to come last: the LAN write above carries the empty password of a
    // new clock and would be rejected once "tmp" is in force.
    Respond(clock, SimLink::Udp,
            LanFrame(Command::Password, ntp::EncodePassword("tmp"), kVolatile));
    EXPECT_EQ(clock.Working(Command::SyncPeriod), period);
    EXPECT_EQ(clock.WritePassword(), "tmp");

    clock.PowerCycle();
    EXPECT_EQ(clock.Working(Command::SyncPeriod), "03600");
    EXPECT_EQ(clock.Working(Command::DcfTimeout), timeout);
    EXPECT_EQ(clock.WritePassword(), "");
}

TEST(ClockModel, CombinedWriteAllTakesAllTwelve) {
    const std::array<std::string, 12> other = OtherPayloads();
    for (const bool nonVolatile : {kNonVolatile, kVolatile}) {
        SCOPED_TRACE(nonVolatile ? "non-volatile" : "volatile");
        ClockModel clock;
        ASSERT_TRUE(clock.SetWritePassword("pw"));
        const Bytes request = LanWriteAll(other, nonVolatile, "pw");
        ASSERT_EQ(request.size(), 117u);
        EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, request)), Hex(WithFirstByte(request, 0xA0)));
        // The read-all carries no password although the clock has one set, so reading is not
        // protected by the write password.
        EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, LanReadAll())), Hex(LanReadAllReply(other)));
        clock.PowerCycle();
        const Bytes after = Respond(clock, SimLink::Udp, LanReadAll());
        // After the power cycle only the non-volatile run keeps the new values. The volatile run
        // must fall back to the defaults in all twelve records.
        EXPECT_EQ(Hex(after), Hex(LanReadAllReply(nonVolatile ? other : ntp::DefaultPayloads())));
    }
}

// A serial write-all: twelve frames back to back, arriving in pieces of any size.
TEST(ClockModel, SerialStreamIsAnsweredFrameByFrame) {
    const std::array<std::string, 12> other = OtherPayloads();
    Bytes stream;
    for (std::size_t i = 0; i < other.size(); ++i) {
        const Command command = ntp::kParameterOrder[i];
        const Bytes frame = SerialFrame(ntp::KindByte(command, true), command, other[i]);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    ASSERT_EQ(stream.size(), 140u);
    ClockModel clock;
    // One framer has to serve the whole stream, because it holds the unfinished part of a frame
    // between calls to Feed.
    ntpsim::SerialFramer framer;
    Bytes replies;
    // Pieces of 7 bytes cut across the frames, which are 8, 10 or 17 bytes long. The third piece,
    // bytes 14 to 20, holds the end of the first frame and the start of the second. The shortest
    // frame is longer than a piece, so no piece completes two.
    for (std::size_t at = 0; at < stream.size(); at += 7) {
        const std::size_t n = std::min<std::size_t>(7, stream.size() - at);
        for (const Bytes& frame : framer.Feed(ntpsim::ByteView(stream).subspan(at, n))) {
            const Bytes reply = Respond(clock, SimLink::Serial, frame);
            replies.insert(replies.end(), reply.begin(), reply.end());
        }
    }
    // The echoes of the twelve writes, joined together, have the same bytes as a serial read-all
    // reply, so one helper gives both expectations.
    EXPECT_EQ(Hex(replies), Hex(SerialReadAllReply(other)));
    EXPECT_EQ(Hex(Respond(clock, SimLink::Serial, SerialFrame(0xA0, Command::ReadAll, ""))),
              Hex(SerialReadAllReply(other)));
}

// A clock that accepts any password, as the test peers start: no password and no trailer are
// needed until a password change is taken.
TEST(ClockModel, AcceptingAnyPasswordLastsUntilAPasswordChange) {
    ClockModel clock;
    // A password is set before the mode is switched on, to show that the mode bypasses the stored
    // password without erasing it: WritePassword() still returns it further down.
    ASSERT_TRUE(clock.SetWritePassword("s3cret"));
    clock.SetAcceptAnyPassword(true);
    const std::string period = ntp::EncodeZeroPadded("120", 5);
    const Bytes wrong = LanFrame(Command::SyncPeriod, period, kNonVolatile, "bad");
    EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, wrong)), Hex(WithFirstByte(wrong, 0xA0)));
    EXPECT_EQ(clock.Working(Command::SyncPeriod), period);

    // Without a trailer, as the LAN link sends while a read-all reply is awaited.
    const std::string gateway = OtherPayloads()[0];
    const Bytes bare = SerialFrame(0xBA, Command::Gateway, gateway);
    EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, bare)), Hex(WithFirstByte(bare, 0xA0)));
    EXPECT_EQ(clock.Working(Command::Gateway), gateway);
    // Set defaults answers the network records, without a trailer.
    Bytes records = LanReadAllReply(ntp::DefaultPayloads());
    // The 59 bytes are the head and the four address records. The request has no trailer, so none
    // is appended to the reply.
    records.resize(59);
    EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, SerialFrame(0xBA, Command::SetDefaults, ""))),
              Hex(records));
    // A refused change and one whose new password the clock cannot hold leave the mode on.
    clock.SetRefusePasswordChange(true);
    const Bytes change =
        LanFrame(Command::Password, ntp::EncodePassword("new"), kNonVolatile, "any");
    EXPECT_EQ(Respond(clock, SimLink::Udp, change)[13], 'E');
    clock.SetRefusePasswordChange(false);
    // The payload is given raw, with a blank inside the password. It has the right length of
    // eight, so the frame is well formed and is echoed without an error mark, yet the password is
    // not taken.
    const Bytes bad = LanFrame(Command::Password, "new pw  ", kNonVolatile, "any");
    EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, bad)), Hex(WithFirstByte(bad, 0xA0)));
    EXPECT_TRUE(clock.AcceptsAnyPassword());
    EXPECT_EQ(clock.WritePassword(), "s3cret");

    // Sends the same frame that was refused above. Its trailer password "any" is not the stored
    // one, so the change goes through only because the mode is still on.
    EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, change)), Hex(WithFirstByte(change, 0xA0)));
    EXPECT_FALSE(clock.AcceptsAnyPassword());
    EXPECT_EQ(clock.WritePassword(), "new");
    // The two requests accepted at the start are repeated. With the mode off, the wrong password
    // is marked with 'E' and the frame without a trailer gets no answer at all.
    EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, wrong)), Hex(WrongPasswordEcho(wrong)));
    EXPECT_TRUE(Respond(clock, SimLink::Udp, bare).empty());
}

// Without the mode a frame without a trailer is not answered, whatever the password.
TEST(ClockModel, ACommandWithoutTrailerIsNotAnsweredOnTheUdpLink) {
    ClockModel clock;
    const Bytes bare = SerialFrame(0xBA, Command::Gateway, OtherPayloads()[0]);
    EXPECT_TRUE(Respond(clock, SimLink::Udp, bare).empty());
    EXPECT_TRUE(Respond(clock, SimLink::Udp, SerialFrame(0xBA, Command::SetDefaults, "")).empty());
    EXPECT_EQ(clock.Working(Command::Gateway), ntp::DefaultPayloads()[0]);
}

TEST(ClockModel, ASetValueIsReportedAsGivenAndSurvivesAPowerCycle) {
    ClockModel clock;
    // SetValue does not check the encoding: a write of a value like "+5y" over a link would be
    // echoed but not taken. This lets the clock report malformed values. It returns false for
    // commands that are not among the twelve parameters.
    EXPECT_TRUE(clock.SetValue(Command::SecondCorrection, "+5y"));
    EXPECT_TRUE(clock.SetValue(Command::Server, "010000000001"));
    EXPECT_FALSE(clock.SetValue(Command::Password, "x"));
    EXPECT_FALSE(clock.SetValue(Command::ReadAll, "x"));
    clock.PowerCycle();
    std::array<std::string, 12> expected = ntp::DefaultPayloads();
    // Indexes 3 and 4 are the server and the second correction in kParameterOrder.
    expected[3] = "010000000001";
    expected[4] = "+5y";
    EXPECT_EQ(Hex(Respond(clock, SimLink::Udp, LanReadAll())), Hex(LanReadAllReply(expected)));
    EXPECT_EQ(Hex(clock.ReadAllReply(SimLink::Serial)), Hex(SerialReadAllReply(expected)));
    const Bytes trailer = {'V', 'p', 'w', ' ', ' ', ' ', ' ', ' ', ' ', 0xFF};
    Bytes lanDefaults = LanReadAllReply(expected);
    lanDefaults.resize(59);
    lanDefaults.insert(lanDefaults.end(), trailer.begin(), trailer.end());
    // SetDefaultsReply only builds the reply, from the values the clock holds now, so the server
    // set above appears in it instead of the default. The given trailer is appended unchanged on
    // the UDP link.
    EXPECT_EQ(Hex(clock.SetDefaultsReply(SimLink::Udp, trailer)), Hex(lanDefaults));
    EXPECT_EQ(Hex(clock.SetDefaultsReply(SimLink::Serial, {})),
              Hex(SerialReadAllReply(expected, 4)));
}

TEST(ClockModel, IsReadAllOnEachLink) {
    struct Row {
        const char* name;
        SimLink link;
        Bytes request;
        bool readAll;
    };
    // On the UDP link a read-all counts with or without the password trailer, but it needs kind
    // 0xA0 and the end byte. On the serial link the letter alone is not enough either, as the 0xBA
    // row shows, and an empty request is simply not a read-all.
    const Row rows[] = {
        {"udp read-all", SimLink::Udp, LanReadAll(), true},
        {"udp read-all with a trailer", SimLink::Udp, LanFrame(Command::ReadAll, "", false), true},
        {"udp save", SimLink::Udp, LanFrame(Command::Gateway, OtherPayloads()[0], true), false},
        {"udp other kind", SimLink::Udp, {0xB0, '0', '0', 'A', 0xFF}, false},
        {"udp without end byte", SimLink::Udp, {0xA0, '0', '0', 'A'}, false},
        {"serial read-all", SimLink::Serial, SerialFrame(0xA0, Command::ReadAll, ""), true},
        {"serial other kind", SimLink::Serial, SerialFrame(0xBA, Command::ReadAll, ""), false},
        {"serial set defaults", SimLink::Serial, SerialFrame(0xBA, Command::SetDefaults, ""),
         false},
        {"serial empty", SimLink::Serial, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ClockModel::IsReadAll(row.link, row.request), row.readAll);
    }
}

// The writes of a reply under each misbehaviour: their lengths, delays and padding.
TEST(ReplyPlan, MisbehavioursShapeTheWrites) {
    // The expected shape of one write. The defaulted comparison lets whole vectors be compared, so
    // the number and order of the writes count too.
    struct Write {
        int delayMs;
        std::size_t length;
        std::size_t padding;
        bool operator==(const Write&) const = default;
    };
    struct Row {
        const char* name;
        ntpsim::Misbehaviour misbehaviour;
        bool udp;
        std::vector<Write> writes;
    };
    // Starts from a default Misbehaviour and lets the lambda change single fields, so each row
    // states only what differs from a normal reply. The parameter is generic because every lambda
    // has its own type.
    const auto with = [](auto set) {
        ntpsim::Misbehaviour m;
        set(m);
        return m;
    };
    // The lengths follow from the 27-byte reply: a cut of 3 leaves 24, halves are 13 and 14, and
    // filling up to 1024 takes 997 padding bytes. A cut beyond the reply still gives one write, of
    // zero bytes, whereas a silent clock gives none. Padding applies to UDP only, so the serial
    // row stays at 27.
    const std::vector<Row> rows = {
        {"as the clock", {}, true, {{0, 27, 0}}},
        {"silent", with([](auto& m) { m.silent = true; }), true, {}},
        {"late", with([](auto& m) { m.delayMs = 700; }), true, {{700, 27, 0}}},
        {"cut", with([](auto& m) { m.cut = 3; }), true, {{0, 24, 0}}},
        {"cut beyond the reply", with([](auto& m) { m.cut = 99; }), true, {{0, 0, 0}}},
        {"split in halves",
         with([](auto& m) { m.splitMs = 300; }),
         false,
         {{0, 13, 0}, {300, 14, 0}}},
        {"split after 5 bytes",
         with([](auto& m) {
             m.splitMs = 250;
             m.splitAt = 5;
         }),
         false,
         {{0, 5, 0}, {250, 22, 0}}},
        {"oversized", with([](auto& m) { m.oversized = true; }), true, {{0, 1024, 997}}},
        {"oversized to 1023, cut",
         with([](auto& m) {
             m.oversized = true;
             m.oversizedLength = 1023;
             // The cut is taken after the padding is added, so it shortens the padding and not the
             // reply: 1023 - 3 = 1020 bytes, of which 1020 - 27 = 993 are padding.
             m.cut = 3;
         }),
         true,
         {{0, 1020, 993}}},
        {"oversized serial", with([](auto& m) { m.oversized = true; }), false, {{0, 27, 0}}},
    };
    const Bytes reply = WithFirstByte(LanFrame(Command::Gateway, OtherPayloads()[0], true), 0xA0);
    ASSERT_EQ(reply.size(), 27u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Write> writes;
        Bytes joined;
        for (const ntpsim::ReplyPart& part : ntpsim::PlanReply(reply, row.misbehaviour, row.udp)) {
            writes.push_back({part.delayMs, part.bytes.size(), part.padding});
            // The hidden flags run parallel to the bytes, one for each, and must stay so when a
            // reply is split, cut or padded.
            EXPECT_EQ(part.hidden.size(), part.bytes.size());
            joined.insert(joined.end(), part.bytes.begin(), part.bytes.end());
        }
        EXPECT_TRUE(writes == row.writes);
        // The writes carry the reply's own bytes first, then the padding.
        const std::size_t own = std::min(joined.size(), reply.size());
        EXPECT_EQ(Hex(Bytes(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(own))),
                  Hex(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(own))));
    }
    EXPECT_TRUE(ntpsim::PlanReply({}, {}, true).empty());  // no answer, no write
}

TEST(ReplyPlan, PaddingRepeatsItsByte) {
    ntpsim::Misbehaviour m;
    m.oversized = true;
    m.oversizedLength = 40;
    const Bytes reply = {0xA0, '1', 0xFF};
    // Tries two padding values, so that a fixed fill byte could not pass. The three reply bytes
    // stay in front and 37 copies of the byte fill up to 40.
    for (const std::uint8_t byte : {std::uint8_t{0}, std::uint8_t{'0'}}) {
        m.paddingByte = byte;
        const std::vector<ntpsim::ReplyPart> parts = ntpsim::PlanReply(reply, m, true);
        ASSERT_EQ(parts.size(), 1u);
        Bytes expected = reply;
        expected.resize(40, byte);
        EXPECT_EQ(Hex(parts[0].bytes), Hex(expected));
    }
}

TEST(ClockModel, PrintedBytesHidePasswordFields) {
    // The new and the current password differ, and both must be masked: one in the payload, one in
    // the trailer. All eight bytes of each field are hidden, including the padding blanks, so the
    // output does not reveal the password's length.
    const Bytes change =
        LanFrame(Command::Password, ntp::EncodePassword("Qw9"), kNonVolatile, "Zx8");
    const std::string shown = ntpsim::FormatHex(change, ntpsim::PasswordBytes(change));
    EXPECT_EQ(shown, "BD 30 30 50 ******** FF 56 ******** FF");

    // A serial frame has no trailer, so only the payload is masked and the output ends at the
    // first 0xFF.
    const Bytes serial = SerialFrame(0xBD, Command::Password, ntp::EncodePassword("Qw9"));
    EXPECT_EQ(ntpsim::FormatHex(serial, ntpsim::PasswordBytes(serial)), "BD 30 30 50 ******** FF");
}

}  // namespace
