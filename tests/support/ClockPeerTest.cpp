// The clock peers, driven from the test side with plain sockets and the pseudo-terminal's slave.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Bytes.h"
#include "support/ClockParams.h"
#include "support/PtyClockPeer.h"
#include "support/UdpClockPeer.h"
#include "support/WireRecords.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
using ntp::test::operator+;
using wirerecords::Datagram;
using wirerecords::Frames;
using wirerecords::kDefaultRecords;
using wirerecords::kExampleRecords;

int MsSince(Clock::time_point start) {
    // The cast cuts off fractions, so 299.9 ms counts as 299.
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

Bytes Row(std::string_view hex) {
    return ntp::test::Hex(hex);
}

// ---- The bytes on the wire ----
// Requests as the tool sends them and the clock's answers, byte for byte (the records of the
// read-all reply and the write-all in support/WireRecords.h).

// A request and the clock's answer to it.
struct Exchange {
    Bytes request;
    Bytes reply;
};

// Read-all on either link (never with a trailer).
const Bytes kReadAll = Row("A0 30 30 41 FF");

// The read-all replies of ClockParams::Defaults() and Example(): on the LAN the records behind
// A0 30 30, on the serial link each record a frame of its own.
const Bytes kDefaultsLanReadAll = Datagram("A0 30 30", kDefaultRecords);
const Bytes kExampleLanReadAll = Datagram("A0 30 30", kExampleRecords);
const Bytes kDefaultsSerialReadAll = Frames("A0 30 30", kDefaultRecords);
const Bytes kExampleSerialReadAll = Frames("A0 30 30", kExampleRecords);

// Set defaults with the password "pw" on the LAN: the defaults' network records, then the
// request's own trailer.
const Exchange kLanSetDefaults = {
    Row("BA 30 30 52 FF 56 70 77 20 20 20 20 20 20 FF"),
    Datagram("A0 30 30", kDefaultRecords, 4, "56 70 77 20 20 20 20 20 20 FF")};  // V "pw      "
// Set defaults on the serial link: the defaults' network records as four frames.
const Exchange kSerialSetDefaults = {Row("BA 30 30 52 FF"),
                                     Frames("A0 30 30", kDefaultRecords, 0, 4)};
// Set defaults without a password, refused by a clock that has one.
const Exchange kLanSetDefaultsRefused = {Row("BA 30 30 52 FF 56 20 20 20 20 20 20 20 20 FF"),
                                         Row("A0 30 30 52 FF 45 20 20 20 20 20 20 20 20 FF")};

// The LAN write-all of Example() without a password (eight spaces in the trailer), its echo, and
// the serial write-all: twelve frames sent back to back, whose answers are kExampleSerialReadAll.
const Exchange kLanWriteAll = {
    Datagram("BC 30 30", kExampleRecords, 12, "56 20 20 20 20 20 20 20 20 FF"),
    Datagram("A0 30 30", kExampleRecords, 12, "56 20 20 20 20 20 20 20 20 FF")};
const Bytes kSerialWriteAll =
    Frames("BA 30 30", kExampleRecords, 0, 4) + Frames("BB 30 30", kExampleRecords, 4, 12);

// Gateway 10.1.2.254 ('010001002254'), saved over the LAN with a password trailer, and over the
// serial link.
const Exchange kGatewayNoPassword = {
    Row("BA 30 30 47 30 31 30 30 30 31 30 30 32 32 35 34 FF 56 20 20 20 20 20 20 20 20 FF"),
    Row("A0 30 30 47 30 31 30 30 30 31 30 30 32 32 35 34 FF 56 20 20 20 20 20 20 20 20 FF")};
const Exchange kGatewayWrongPassword = {  // "wrong": answered with E for the V
    Row("BA 30 30 47 30 31 30 30 30 31 30 30 32 32 35 34 FF 56 77 72 6F 6E 67 20 20 20 FF"),
    Row("A0 30 30 47 30 31 30 30 30 31 30 30 32 32 35 34 FF 45 77 72 6F 6E 67 20 20 20 FF")};
const Exchange kGatewaySecret = {  // "secret"
    Row("BA 30 30 47 30 31 30 30 30 31 30 30 32 32 35 34 FF 56 73 65 63 72 65 74 20 20 FF"),
    Row("A0 30 30 47 30 31 30 30 30 31 30 30 32 32 35 34 FF 56 73 65 63 72 65 74 20 20 FF")};
const Exchange kSerialGateway = {  // the same on the serial link, no trailer
    Row("BA 30 30 47 30 31 30 30 30 31 30 30 32 32 35 34 FF"),
    Row("A0 30 30 47 30 31 30 30 30 31 30 30 32 32 35 34 FF")};
// Kind, '00' and the letter Q, which is no command of the clock.
const Bytes kNoCommand =
    Row("BA 30 30 51 30 31 30 30 30 31 30 30 32 32 35 34 FF 56 20 20 20 20 20 20 20 20 FF");

// Mask 255.255.0.0 with a password trailer.
const Exchange kMaskWhatever = {  // "whatever", and E for a wrong one
    Row("BA 30 30 4D 32 35 35 32 35 35 30 30 30 30 30 30 FF 56 77 68 61 74 65 76 65 72 FF"),
    Row("A0 30 30 4D 32 35 35 32 35 35 30 30 30 30 30 30 FF 56 77 68 61 74 65 76 65 72 FF")};
const Bytes kMaskWhateverRefused =
    Row("A0 30 30 4D 32 35 35 32 35 35 30 30 30 30 30 30 FF 45 77 68 61 74 65 76 65 72 FF");
const Exchange kMaskNew = {  // "new"
    Row("BA 30 30 4D 32 35 35 32 35 35 30 30 30 30 30 30 FF 56 6E 65 77 20 20 20 20 20 FF"),
    Row("A0 30 30 4D 32 35 35 32 35 35 30 30 30 30 30 30 FF 56 6E 65 77 20 20 20 20 20 FF")};
const Exchange kMaskNew12345 = {  // "new12345"
    Row("BA 30 30 4D 32 35 35 32 35 35 30 30 30 30 30 30 FF 56 6E 65 77 31 32 33 34 35 FF"),
    Row("A0 30 30 4D 32 35 35 32 35 35 30 30 30 30 30 30 FF 56 6E 65 77 31 32 33 34 35 FF")};

// Password changes: from "old" to "new12345" (confirmed with V, refused with E), and from "any"
// to "new".
const Exchange kPasswordToNew12345 = {
    Row("BD 30 30 50 6E 65 77 31 32 33 34 35 FF 56 6F 6C 64 20 20 20 20 20 FF"),
    Row("A0 30 30 50 6E 65 77 31 32 33 34 35 FF 56 6F 6C 64 20 20 20 20 20 FF")};
const Bytes kPasswordToNew12345Refused =
    Row("A0 30 30 50 6E 65 77 31 32 33 34 35 FF 45 6F 6C 64 20 20 20 20 20 FF");
const Exchange kPasswordToNew = {
    Row("BD 30 30 50 6E 65 77 20 20 20 20 20 FF 56 61 6E 79 20 20 20 20 20 FF"),
    Row("A0 30 30 50 6E 65 77 20 20 20 20 20 FF 56 61 6E 79 20 20 20 20 20 FF")};

// Time zone +5 over the LAN without a password and over the serial link, sync period 3600 and
// time zone -12 over the serial link.
const Exchange kLanTimeZone = {Row("BB 30 30 5A 2B 30 35 FF 56 20 20 20 20 20 20 20 20 FF"),
                               Row("A0 30 30 5A 2B 30 35 FF 56 20 20 20 20 20 20 20 20 FF")};
const Exchange kSerialTimeZone = {Row("BB 30 30 5A 2B 30 35 FF"), Row("A0 30 30 5A 2B 30 35 FF")};
const Exchange kSerialSyncPeriod = {Row("BB 30 30 4E 30 33 36 30 30 FF"),
                                    Row("A0 30 30 4E 30 33 36 30 30 FF")};
const Bytes kSerialTimeZoneMinus12 = Row("BB 30 30 5A 2D 31 32 FF");

// The tool's side of the LAN link: a socket on 127.0.0.1 at a port of the system's choosing.
class UdpClient {
  public:
    // The sender's address as dotted text, without its port, and the datagram's bytes.
    struct Reply {
        std::string from;
        Bytes bytes;
    };

    UdpClient() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~UdpClient() { ::close(fd_); }

    void Send(const UdpClockPeer& peer, const Bytes& bytes) {
        const sockaddr_in to = Loopback(peer.Port());
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
    // Returns nullopt when nothing comes in time. An empty datagram is a Reply without bytes
    // instead, and the EmptyDatagram row depends on that difference.
    std::optional<Reply> Receive(int timeoutMs = 2000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
        // Larger than any UDP payload over IPv4, so a long datagram is not cut and the Oversized
        // row sees its real length.
        Bytes buffer(65536);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        // A negative result would become a huge size in the cast, so it is raised to 0 first.
        buffer.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        return Reply{::inet_ntoa(from.sin_addr), buffer};
    }
    // Sends and returns the bytes of the one answer.
    Bytes Exchange(const UdpClockPeer& peer, const Bytes& request) {
        Send(peer, request);
        const std::optional<Reply> reply = Receive();
        // Silence for two seconds and an empty datagram both give empty bytes here; a test that
        // has to tell them apart calls Receive() itself.
        return reply ? reply->bytes : Bytes{};
    }

  private:
    // Port and address are stored in network byte order. Port 0, as the constructor passes it,
    // lets bind choose a free one.
    static sockaddr_in Loopback(std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int fd_;
};

// The program's side of the serial link: the slave opened by its path, raw.
class SlaveLine {
  public:
    explicit SlaveLine(const std::string& path) {
        // O_NOCTTY keeps the line from becoming the test process's controlling terminal.
        // O_NONBLOCK leaves the waiting to poll, so that the timeouts below hold.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // Raw mode passes bytes on unchanged and without waiting for a newline. It also turns echo
        // off; otherwise the terminal could send the peer's answers back to it as if they were
        // requests.
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~SlaveLine() { ::close(fd_); }
    bool IsOpen() const { return fd_ >= 0; }

    void Write(const Bytes& bytes) {
        // A short write counts as a failure. ASSERT_EQ returns from this helper only, so the
        // calling test carries on after it.
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads until n bytes have come or timeoutMs pass.
    Bytes Read(std::size_t n, int timeoutMs = 2000) {
        Bytes out;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n && Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            // Short waits of 10 ms bring the loop back to its deadline check, so the timeout is
            // overrun by little.
            if (::poll(&p, 1, 10) != 1) continue;
            std::uint8_t buffer[1024];
            // Asks for no more than is still missing, so bytes beyond n stay on the line for the
            // next Read(). The split test relies on this when it takes a 10-byte echo as 5 and 5.
            const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, n - out.size()));
            // End of file or a read error ends the wait early, and the caller gets the shorter
            // result.
            if (got <= 0) break;
            out.insert(out.end(), buffer, buffer + got);
        }
        return out;
    }
    // Whether the line reports a hang-up (or a read error) within timeoutMs.
    bool HangsUp(int timeoutMs = 2000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return false;
        std::uint8_t byte;
        // poll reports POLLHUP and POLLERR without being asked for them. If it reports neither, a
        // one-byte read decides: end of file or an error counts as a hang-up, while a byte that
        // arrives is used up and means the line still lives.
        return (p.revents & (POLLHUP | POLLERR)) != 0 || ::read(fd_, &byte, 1) <= 0;
    }

  private:
    int fd_;
};

// ---- Parameter sets and the replies built from them ----

TEST(ClockParamsTest, LanReadAllReplyOfTheDefaultsIsTheCombinedLayout) {
    ASSERT_EQ(kDefaultsLanReadAll.size(), 107u);
    EXPECT_EQ(Hex(BuildLanReadAllReply(ClockParams::Defaults())), Hex(kDefaultsLanReadAll));
}

TEST(ClockParamsTest, SerialRepliesAreSingleFramesPerParameter) {
    const ClockParams d = ClockParams::Defaults();
    const Bytes readAll = BuildSerialReadAllReply(d);
    ASSERT_EQ(readAll.size(), 140u);
    EXPECT_EQ(Hex(readAll), Hex(kDefaultsSerialReadAll));
    EXPECT_EQ(Hex(BuildSerialReadAllReply(ClockParams::Example())), Hex(kExampleSerialReadAll));
    const Bytes defaults = BuildSerialDefaultsReply(d);
    EXPECT_EQ(defaults.size(), 68u);
    EXPECT_EQ(Hex(defaults), Hex(kSerialSetDefaults.reply));
}

TEST(ClockParamsTest, LanDefaultsReplyEndsInTheGivenTrailer) {
    const Bytes trailer = {'V', 'p', 'w', ' ', ' ', ' ', ' ', ' ', ' ', 0xFF};
    const Bytes reply = BuildLanDefaultsReply(ClockParams::Defaults(), trailer);
    ASSERT_EQ(reply.size(), 69u);
    EXPECT_EQ(Hex(reply), Hex(kLanSetDefaults.reply));
}

TEST(ClockParamsTest, ExampleDiffersInEveryValueAndKeepsEachWidth) {
    const ClockParams d = ClockParams::Defaults();
    const ClockParams e = ClockParams::Example();
    for (const char letter : kParameterLetters) {
        SCOPED_TRACE(std::string(1, letter));
        // Other tests load Example() and compare it with Defaults(); a value equal in both would
        // hide a write or a reset that did not happen.
        EXPECT_NE(e.Value(letter), d.Value(letter));
        EXPECT_EQ(e.Value(letter).size(), d.Value(letter).size());
    }
    EXPECT_EQ(BuildLanReadAllReply(e).size(), 107u);
    // A is the letter of read-all, a command that holds no value.
    EXPECT_THROW(d.Value('A'), std::out_of_range);
}

// ---- UDP peer ----

TEST(UdpClockPeerTest, EchoesASaveAndRecordsItsSender) {
    UdpClockPeer peer;
    UdpClient client;
    client.Send(peer, kGatewayNoPassword.request);
    const std::optional<UdpClient::Reply> reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->from, "127.0.0.1");
    EXPECT_EQ(Hex(reply->bytes), Hex(kGatewayNoPassword.reply));
    ASSERT_TRUE(peer.WaitForDatagrams(1, 1000));
    const auto datagrams = peer.Datagrams();
    EXPECT_EQ(datagrams[0].address, "127.0.0.1");
    EXPECT_EQ(Hex(datagrams[0].bytes), Hex(kGatewayNoPassword.request));
    EXPECT_EQ(peer.Params().gateway, "010001002254");
    EXPECT_EQ(peer.Params().mask, ClockParams::Defaults().mask);
}

TEST(UdpClockPeerTest, ReadAllAnswersTheReplyOfItsParametersOrTheOneSet) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetParams(ClockParams::Example());
    EXPECT_EQ(Hex(client.Exchange(peer, kReadAll)), Hex(kExampleLanReadAll));
    peer.SetReadAllReply({0xA0, 'T', 0xFF});
    EXPECT_EQ(Hex(client.Exchange(peer, kReadAll)), "A0 54 FF");
    peer.ResetReadAllReply();
    EXPECT_EQ(Hex(client.Exchange(peer, kReadAll)), Hex(kExampleLanReadAll));
}

TEST(UdpClockPeerTest, WriteAllIsEchoedWholeAndReadBackByReadAll) {
    UdpClockPeer peer;
    UdpClient client;
    EXPECT_EQ(Hex(client.Exchange(peer, kLanWriteAll.request)), Hex(kLanWriteAll.reply));
    EXPECT_EQ(peer.Params(), ClockParams::Example());
    EXPECT_EQ(Hex(client.Exchange(peer, kReadAll)), Hex(kExampleLanReadAll));
}

TEST(UdpClockPeerTest, SetDefaultsAnswersTheNetworkRecordsAndTheTrailer) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetParams(ClockParams::Example());
    EXPECT_EQ(Hex(client.Exchange(peer, kLanSetDefaults.request)), Hex(kLanSetDefaults.reply));
    EXPECT_EQ(peer.Params().clock, ClockParams::Defaults().clock);
    EXPECT_EQ(peer.Params().syncPeriod, ClockParams::Example().syncPeriod);
}

TEST(UdpClockPeerTest, AWrongPasswordIsAnsweredWithETenBytesFromTheEnd) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetPassword("secret");
    EXPECT_EQ(Hex(client.Exchange(peer, kGatewayWrongPassword.request)),
              Hex(kGatewayWrongPassword.reply));
    EXPECT_EQ(peer.Params().gateway, ClockParams::Defaults().gateway);
    // Set defaults with a wrong password is refused the same way, with its own short echo.
    EXPECT_EQ(Hex(client.Exchange(peer, kLanSetDefaultsRefused.request)),
              Hex(kLanSetDefaultsRefused.reply));
    EXPECT_EQ(Hex(client.Exchange(peer, kGatewaySecret.request)), Hex(kGatewaySecret.reply));
    // Read-all carries no password and is answered whatever the password.
    EXPECT_EQ(client.Exchange(peer, kReadAll).size(), 107u);
}

TEST(UdpClockPeerTest, PasswordChangeIsConfirmedWithVOrRefusedWithE) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetPassword("old");
    peer.SetRefusePasswordChange(true);
    EXPECT_EQ(Hex(client.Exchange(peer, kPasswordToNew12345.request)),
              Hex(kPasswordToNew12345Refused));
    EXPECT_EQ(peer.Password(), "old");

    peer.SetRefusePasswordChange(false);
    EXPECT_EQ(Hex(client.Exchange(peer, kPasswordToNew12345.request)),
              Hex(kPasswordToNew12345.reply));
    EXPECT_EQ(peer.Password(), "new12345");
    // From now on the old password is wrong.
    EXPECT_EQ(Hex(client.Exchange(peer, kPasswordToNew12345.request)),
              Hex(kPasswordToNew12345Refused));
    EXPECT_EQ(Hex(client.Exchange(peer, kMaskNew12345.request)), Hex(kMaskNew12345.reply));
}

// Until a test sets a password the peer takes every command, one without a trailer too (the LAN
// link sends one after a read-all that had no reply); a password change ends that.
TEST(UdpClockPeerTest, WithoutAPasswordEveryCommandIsTakenUntilAPasswordChange) {
    UdpClockPeer peer;
    UdpClient client;
    EXPECT_EQ(peer.Password(), std::nullopt);
    EXPECT_EQ(Hex(client.Exchange(peer, kMaskWhatever.request)), Hex(kMaskWhatever.reply));
    EXPECT_EQ(Hex(client.Exchange(peer, kSerialGateway.request)), Hex(kSerialGateway.reply));
    EXPECT_EQ(peer.Params().gateway, "010001002254");
    EXPECT_EQ(peer.Params().mask, "255255000000");

    EXPECT_EQ(Hex(client.Exchange(peer, kPasswordToNew.request)), Hex(kPasswordToNew.reply));
    EXPECT_EQ(peer.Password(), "new");
    EXPECT_EQ(Hex(client.Exchange(peer, kMaskWhatever.request)), Hex(kMaskWhateverRefused));
    // A command without a trailer needs the password now: the next answer is the right one's.
    client.Send(peer, kSerialGateway.request);
    EXPECT_EQ(Hex(client.Exchange(peer, kMaskNew.request)), Hex(kMaskNew.reply));

    peer.SetPassword(std::nullopt);
    EXPECT_EQ(Hex(client.Exchange(peer, kMaskWhatever.request)), Hex(kMaskWhatever.reply));
}

TEST(UdpClockPeerTest, SetPasswordRefusesOneTheClockCannotHold) {
    UdpClockPeer peer;
    // Both refused texts have nine characters, one more than the trailer's field holds. The throw
    // must leave the peer without a password, and eight characters still fit.
    EXPECT_THROW(peer.SetPassword("nine char"), std::invalid_argument);
    EXPECT_THROW(peer.SetPassword("123456789"), std::invalid_argument);
    EXPECT_EQ(peer.Password(), std::nullopt);
    peer.SetPassword("12345678");
    EXPECT_EQ(peer.Password(), "12345678");
}

// What is no command of the clock is recorded and not answered, on either link.
TEST(UdpClockPeerTest, ADatagramThatIsNoCommandIsRecordedButNotAnswered) {
    UdpClockPeer peer;
    UdpClient client;
    client.Send(peer, kNoCommand);
    client.Send(peer, ToBytes("hello"));
    // The peer answers in order, so the first answer to come is the save's.
    EXPECT_EQ(Hex(client.Exchange(peer, kGatewayNoPassword.request)),
              Hex(kGatewayNoPassword.reply));
    ASSERT_EQ(peer.DatagramCount(), 3u);
    EXPECT_EQ(Hex(peer.Datagrams()[0].bytes), Hex(kNoCommand));
}

TEST(UdpClockPeerTest, BehaviourChangesWhileRunning) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetBehaviour(UdpClockPeer::Behaviour::Silent);
    client.Send(peer, kLanTimeZone.request);
    ASSERT_TRUE(peer.WaitForDatagrams(1, 1000));
    EXPECT_FALSE(client.Receive(100));
    peer.SetBehaviour(UdpClockPeer::Behaviour::Normal);
    EXPECT_EQ(Hex(client.Exchange(peer, kLanTimeZone.request)), Hex(kLanTimeZone.reply));
}

TEST(UdpClockPeerTest, LateReplyComesAfterItsDelay) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetBehaviour(UdpClockPeer::Behaviour::LateReply);
    peer.SetLateReplyMs(300);
    const auto start = Clock::now();
    client.Send(peer, kLanTimeZone.request);
    const std::optional<UdpClient::Reply> reply = client.Receive(3000);
    ASSERT_TRUE(reply);
    EXPECT_GE(MsSince(start), 290);
    EXPECT_EQ(Hex(reply->bytes), Hex(kLanTimeZone.reply));
}

// One row of the test below: the behaviour to set, the address the answers must come from, and a
// function that derives the expected datagrams, in order, from the proper echo. Where none are
// expected, from is not looked at.
struct MisbehaviourRow {
    const char* name;
    UdpClockPeer::Behaviour behaviour;
    const char* from;
    // The datagrams expected, from the 27-byte echo of kGatewayNoPassword.
    std::function<std::vector<Bytes>(const Bytes& echo)> expected;
};

// GoogleTest finds this overload by its argument type and shows the row's name in messages instead
// of the bytes of the struct.
void PrintTo(const MisbehaviourRow& row, std::ostream* os) {
    *os << row.name;
}

// The range is half open: Cut(e, 0, 24) keeps the first 24 of 27 bytes and Cut(e, 1, e.size())
// drops the start byte. Neither bound may exceed the size.
Bytes Cut(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(to));
}

class UdpMisbehaviourTest : public testing::TestWithParam<MisbehaviourRow> {};

TEST_P(UdpMisbehaviourTest, AnswersASaveAsNamed) {
    const MisbehaviourRow& row = GetParam();
    UdpClockPeer peer;
    UdpClient client;
    peer.SetBehaviour(row.behaviour);
    client.Send(peer, kGatewayNoPassword.request);
    for (const Bytes& expected : row.expected(kGatewayNoPassword.reply)) {
        const std::optional<UdpClient::Reply> reply = client.Receive();
        ASSERT_TRUE(reply) << "missing a datagram of " << expected.size() << " bytes";
        EXPECT_EQ(reply->from, row.from);
        EXPECT_EQ(Hex(reply->bytes), Hex(expected));
    }
    EXPECT_FALSE(client.Receive(100)) << "one datagram too many";
}

using B = UdpClockPeer::Behaviour;
// The row names become part of the test names, so a new row needs a unique one without blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, UdpMisbehaviourTest,
    testing::Values(
        MisbehaviourRow{"Silent", B::Silent, "", [](const Bytes&) { return std::vector<Bytes>{}; }},
        MisbehaviourRow{"ShortReply", B::ShortReply, "127.0.0.1",
                        [](const Bytes& e) { return std::vector<Bytes>{Cut(e, 0, 24)}; }},
        MisbehaviourRow{"FromOtherAddress", B::FromOtherAddress, "127.0.0.2",
                        [](const Bytes& e) { return std::vector<Bytes>{e}; }},
        MisbehaviourRow{"Oversized", B::Oversized, "127.0.0.1",
                        [](const Bytes& e) {
                            // Keeps the 27 bytes of the echo and fills up to 1024 with the
                            // character 0, so the start of the datagram still looks right.
                            Bytes big = e;
                            big.resize(1024, '0');
                            return std::vector<Bytes>{big};
                        }},
        MisbehaviourRow{"TwoDatagrams", B::TwoDatagrams, "127.0.0.1",
                        [](const Bytes& e) {
                            return std::vector<Bytes>{e, e};
                        }},
        MisbehaviourRow{"ShortThenFull", B::ShortThenFull, "127.0.0.1",
                        [](const Bytes& e) {
                            return std::vector<Bytes>{Cut(e, 0, 24), e};
                        }},
        MisbehaviourRow{"EmptyDatagram", B::EmptyDatagram, "127.0.0.1",
                        [](const Bytes&) { return std::vector<Bytes>{Bytes{}}; }},
        MisbehaviourRow{"NoStartByte", B::NoStartByte, "127.0.0.1",
                        [](const Bytes& e) { return std::vector<Bytes>{Cut(e, 1, e.size())}; }}),
    [](const testing::TestParamInfo<MisbehaviourRow>& info) { return info.param.name; });

// ---- Serial peer ----

TEST(PtyClockPeerTest, EchoesAFrameAndTakesItsValue) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    ASSERT_TRUE(line.IsOpen()) << peer.SlavePath();
    line.Write(kSerialGateway.request);
    EXPECT_EQ(Hex(line.Read(17)), Hex(kSerialGateway.reply));
    ASSERT_TRUE(peer.WaitForFrames(1, 1000));
    EXPECT_EQ(Hex(peer.Frames()[0]), Hex(kSerialGateway.request));
    EXPECT_EQ(peer.Params().gateway, "010001002254");
}

TEST(PtyClockPeerTest, ReadAllAnswers140BytesAndSetDefaults68) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetParams(ClockParams::Example());
    line.Write(kReadAll);
    EXPECT_EQ(Hex(line.Read(140)), Hex(kExampleSerialReadAll));
    line.Write(kSerialSetDefaults.request);
    EXPECT_EQ(Hex(line.Read(68)), Hex(kSerialSetDefaults.reply));
    EXPECT_EQ(peer.Params().server, ClockParams::Defaults().server);
    EXPECT_EQ(peer.Params().dayTime, ClockParams::Example().dayTime);
}

TEST(PtyClockPeerTest, AnswersOfAWriteAllWaitOnTheLineUntilRead) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    line.Write(kSerialWriteAll);
    ASSERT_TRUE(peer.WaitForFrames(12, 2000));
    EXPECT_EQ(kExampleSerialReadAll.size(), 140u);
    EXPECT_EQ(Hex(line.Read(140)), Hex(kExampleSerialReadAll));
    EXPECT_EQ(peer.Params(), ClockParams::Example());
}

TEST(PtyClockPeerTest, AFrameThatIsNoCommandIsRecordedButNotAnswered) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    const Bytes noCommand = Row("BB 30 30 51 2B 30 35 FF");  // Q, no command of the clock
    line.Write(noCommand + kSerialTimeZone.request);
    // The first bytes on the line are the answer to the save.
    EXPECT_EQ(Hex(line.Read(8)), Hex(kSerialTimeZone.reply));
    ASSERT_EQ(peer.FrameCount(), 2u);
    EXPECT_EQ(peer.Params().timeZone, "+05");
}

TEST(PtyClockPeerTest, SplitReplyComesInTwoPartsWithAPause) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetBehaviour(PtyClockPeer::Behaviour::SplitReply);
    peer.SetSplitGapMs(250);
    peer.SetSplitAt(5);
    line.Write(kSerialSyncPeriod.request);
    const Bytes first = line.Read(5);
    const auto firstAt = Clock::now();
    const Bytes rest = line.Read(kSerialSyncPeriod.request.size() - 5);
    EXPECT_GE(MsSince(firstAt), 200);
    EXPECT_EQ(Hex(first + rest), Hex(kSerialSyncPeriod.reply));
}

TEST(PtyClockPeerTest, GarbageAnswersWithoutAStartByte) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetBehaviour(PtyClockPeer::Behaviour::Garbage);
    line.Write(kReadAll);
    const Bytes reply = line.Read(140);
    ASSERT_EQ(reply.size(), 140u);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), 0xA0), 0);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), 0xFF), 12);
}

TEST(PtyClockPeerTest, SilentRecordsTheFrameAndAnswersNothing) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetBehaviour(PtyClockPeer::Behaviour::Silent);
    line.Write(kSerialTimeZoneMinus12);
    ASSERT_TRUE(peer.WaitForFrames(1, 1000));
    EXPECT_TRUE(line.Read(1, 150).empty());
}

TEST(PtyClockPeerTest, ClosePeerHangsUpTheLineAtTheNextFrame) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetBehaviour(PtyClockPeer::Behaviour::ClosePeer);
    EXPECT_FALSE(peer.Closed());
    line.Write(kReadAll);
    EXPECT_TRUE(line.HangsUp());
    EXPECT_TRUE(peer.Closed());
    EXPECT_EQ(peer.FrameCount(), 1u);
}

}  // namespace
}  // namespace testsupport
