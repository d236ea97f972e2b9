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
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Frames.h"
#include "support/ClockParams.h"
#include "support/PtyClockPeer.h"
#include "support/UdpClockPeer.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
using ntp::Command;

int MsSince(Clock::time_point start) {
    // The cast cuts off fractions, so 299.9 ms counts as 299.
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// n is the length returned by the call that completed the frame; it must not exceed the size of
// SendBuf, as nothing checks it here.
Bytes Sent(const ntp::ExchangeState& state, std::size_t n) {
    return Bytes(state.SendBuf.begin(), state.SendBuf.begin() + static_cast<std::ptrdiff_t>(n));
}

// A request as the tool sends it over UDP, password trailer included (none for read-all).
Bytes LanRequest(Command command, std::string_view payload, std::string_view password = "") {
    ntp::ExchangeState state;
    ntp::SetPassword(state.CurPassword, password);
    // Has to be set before the frame is completed. Read-all comes out as 5 bare bytes, while a
    // gateway save has 17 bytes and a 10-byte trailer, 27 in all.
    state.DecodePending = command == Command::ReadAll;
    ntp::BuildCommandFrame(state, ntp::KindByte(command, true), command, payload);
    return Sent(state, ntp::CompleteLanFrame(state));
}

// One frame without a trailer: three lead bytes, the letter at index 3, the value and FF. A
// gateway save takes 3 + 1 + 12 + 1 = 17 bytes.
Bytes SerialRequest(Command command, std::string_view payload) {
    ntp::ExchangeState state;
    ntp::BuildCommandFrame(state, ntp::KindByte(command, true), command, payload);
    return Sent(state, ntp::CompleteSerialFrame(state));
}

// All twelve values in one LAN frame, in the order of kParameterLetters. The frame takes 107 bytes
// and the trailer 10, hence the 117 that the write-all test expects. No password is set in the
// state.
Bytes LanWriteAll(const ClockParams& params) {
    std::array<std::string, 12> payloads;
    for (std::size_t i = 0; i < payloads.size(); ++i)
        payloads[i] = params.Value(kParameterLetters[i]);
    ntp::ExchangeState state;
    ntp::BuildWriteAllFrame(state, ntp::WriteAllKindByte(true), payloads);
    return Sent(state, ntp::CompleteLanFrame(state));
}

// The confirmation expected for an accepted command: the request with A0 as its first byte. The
// parameter is a copy, so the caller's request stays as it was; it must not be empty.
Bytes Echo(Bytes request) {
    request[0] = 0xA0;
    return request;
}

// The parts are copies, so a caller may assign the result to a variable that is also one of the
// parts, as the serial reply test does.
Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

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
    // The three lead bytes come once. The four network records take 14 bytes each with their FF
    // and the other eight take 48 together, so 3 + 56 + 48 = 107. Times of day are in seconds:
    // 8:00:00 is 8 * 3600 = 28800.
    Bytes expected = {0xA0, '0', '0'};
    for (const char* record :
         {"G192168000001", "M255255255000", "C192168000060", "S051145123029", "T+00", "N03600",
          "D43200", "Z+00", "H28800", "L68400", "X025", "Y005"}) {
        const Bytes r = ToBytes(record);
        expected.insert(expected.end(), r.begin(), r.end());
        expected.push_back(0xFF);
    }
    ASSERT_EQ(expected.size(), 107u);
    EXPECT_EQ(Hex(BuildLanReadAllReply(ClockParams::Defaults())), Hex(expected));
}

TEST(ClockParamsTest, SerialRepliesAreSingleFramesPerParameter) {
    const ClockParams d = ClockParams::Defaults();
    const Bytes readAll = BuildSerialReadAllReply(d);
    // On the serial link each record brings its own three lead bytes: 104 bytes of records and 12
    // * 3 = 36 make 140.
    ASSERT_EQ(readAll.size(), 140u);
    // The frames are the single command frames with A0 as the kind byte.
    Bytes expected;
    for (const char letter : kParameterLetters) {
        expected = Concat({expected, Echo(SerialRequest(Command(letter), d.Value(letter)))});
    }
    EXPECT_EQ(Hex(readAll), Hex(expected));
    const Bytes defaults = BuildSerialDefaultsReply(d);
    EXPECT_EQ(defaults.size(), 68u);
    // The network parameters lead the table, so the set-defaults reply equals the first four
    // read-all frames, 4 * 17 = 68 bytes.
    EXPECT_EQ(Hex(defaults), Hex(Bytes(expected.begin(), expected.begin() + 68)));
}

TEST(ClockParamsTest, LanDefaultsReplyEndsInTheGivenTrailer) {
    // The trailer is V, the password padded with blanks to eight characters, and FF: 1 + 8 + 1 =
    // 10 bytes.
    const Bytes trailer = {'V', 'p', 'w', ' ', ' ', ' ', ' ', ' ', ' ', 0xFF};
    const Bytes reply = BuildLanDefaultsReply(ClockParams::Defaults(), trailer);
    ASSERT_EQ(reply.size(), 69u);
    const Bytes readAll = BuildLanReadAllReply(ClockParams::Defaults());
    // Up to byte 59 the reply matches read-all: 3 lead bytes and four network records of 14. The
    // trailer then brings it to 69.
    EXPECT_EQ(Hex(Bytes(reply.begin(), reply.begin() + 59)),
              Hex(Bytes(readAll.begin(), readAll.begin() + 59)));
    EXPECT_EQ(Hex(Bytes(reply.end() - 10, reply.end())), Hex(trailer));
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
    const Bytes request = LanRequest(Command::Gateway, "010001002254");
    ASSERT_EQ(request.size(), 27u);
    client.Send(peer, request);
    const std::optional<UdpClient::Reply> reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->from, "127.0.0.1");
    EXPECT_EQ(Hex(reply->bytes), Hex(Echo(request)));
    // Waiting for the record first makes sure that index 0 exists in the list read below.
    ASSERT_TRUE(peer.WaitForDatagrams(1, 1000));
    const auto datagrams = peer.Datagrams();
    EXPECT_EQ(datagrams[0].address, "127.0.0.1");
    EXPECT_EQ(Hex(datagrams[0].bytes), Hex(request));
    EXPECT_EQ(peer.Params().gateway, "010001002254");
    // A save must change the named parameter and leave its neighbour alone.
    EXPECT_EQ(peer.Params().mask, ClockParams::Defaults().mask);
}

TEST(UdpClockPeerTest, ReadAllAnswersTheReplyOfItsParametersOrTheOneSet) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetParams(ClockParams::Example());
    const Bytes readAll = LanRequest(Command::ReadAll, "");
    EXPECT_EQ(Hex(readAll), "A0 30 30 41 FF");
    EXPECT_EQ(Hex(client.Exchange(peer, readAll)),
              Hex(BuildLanReadAllReply(ClockParams::Example())));
    // The reply set by the test goes out as given, though it is no full parameter list; after the
    // reset the answer is built from the parameters again.
    peer.SetReadAllReply({0xA0, 'T', 0xFF});
    EXPECT_EQ(Hex(client.Exchange(peer, readAll)), "A0 54 FF");
    peer.ResetReadAllReply();
    EXPECT_EQ(client.Exchange(peer, readAll).size(), 107u);
}

TEST(UdpClockPeerTest, WriteAllIsEchoedWholeAndReadBackByReadAll) {
    UdpClockPeer peer;
    UdpClient client;
    const Bytes writeAll = LanWriteAll(ClockParams::Example());
    ASSERT_EQ(writeAll.size(), 117u);
    EXPECT_EQ(Hex(client.Exchange(peer, writeAll)), Hex(Echo(writeAll)));
    // Compares all twelve fields at once through the defaulted operator==.
    EXPECT_EQ(peer.Params(), ClockParams::Example());
    EXPECT_EQ(Hex(client.Exchange(peer, LanRequest(Command::ReadAll, ""))),
              Hex(BuildLanReadAllReply(ClockParams::Example())));
}

TEST(UdpClockPeerTest, SetDefaultsAnswersTheNetworkRecordsAndTheTrailer) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetParams(ClockParams::Example());
    const Bytes request = LanRequest(Command::SetDefaults, "", "pw");
    const Bytes reply = client.Exchange(peer, request);
    // The request is 5 bytes of command followed by its trailer, so begin() + 5 cuts out the
    // trailer that the reply has to repeat. The records show the default values, not the Example()
    // ones set before.
    EXPECT_EQ(Hex(reply), Hex(BuildLanDefaultsReply(ClockParams::Defaults(),
                                                    Bytes(request.begin() + 5, request.end()))));
    EXPECT_EQ(reply.size(), 69u);
    EXPECT_EQ(peer.Params().clock, ClockParams::Defaults().clock);
    // Set defaults touches the network group alone, so the sync period keeps its example value
    // while the clock address above goes back.
    EXPECT_EQ(peer.Params().syncPeriod, ClockParams::Example().syncPeriod);
}

TEST(UdpClockPeerTest, AWrongPasswordIsAnsweredWithETenBytesFromTheEnd) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetPassword("secret");
    Bytes expected = Echo(LanRequest(Command::Gateway, "010001002254", "wrong"));
    // The trailer of the 27-byte echo starts at 27 - 10 = 17, and a refusal puts E in place of its
    // V.
    expected[17] = 'E';
    EXPECT_EQ(Hex(client.Exchange(peer, LanRequest(Command::Gateway, "010001002254", "wrong"))),
              Hex(expected));
    EXPECT_EQ(peer.Params().gateway, ClockParams::Defaults().gateway);
    // Set defaults with a wrong password is refused the same way, with its own short echo.
    const Bytes refused = client.Exchange(peer, LanRequest(Command::SetDefaults, ""));
    ASSERT_EQ(refused.size(), 15u);
    // Set defaults has no value, so its echo is 15 bytes long and the mark sits at 15 - 10 = 5.
    EXPECT_EQ(refused[5], 'E');
    const Bytes right = LanRequest(Command::Gateway, "010001002254", "secret");
    EXPECT_EQ(Hex(client.Exchange(peer, right)), Hex(Echo(right)));
    // Read-all carries no password and is answered whatever the password.
    EXPECT_EQ(client.Exchange(peer, LanRequest(Command::ReadAll, "")).size(), 107u);
}

TEST(UdpClockPeerTest, PasswordChangeIsConfirmedWithVOrRefusedWithE) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetPassword("old");
    peer.SetRefusePasswordChange(true);
    // The new password travels as the value, the old one in the trailer. That makes 3 + 1 + 8 + 1
    // = 13 bytes of command and 10 of trailer, so the E of a refusal lands at index 13.
    const Bytes change = LanRequest(Command::Password, ntp::EncodePassword("new12345"), "old");
    ASSERT_EQ(change.size(), 23u);
    const Bytes refused = client.Exchange(peer, change);
    ASSERT_EQ(refused.size(), 23u);
    EXPECT_EQ(refused[3], 'P');
    EXPECT_EQ(refused[13], 'E');
    EXPECT_EQ(peer.Password(), "old");

    peer.SetRefusePasswordChange(false);
    // The same request succeeds now, because the refusal left the old password in force.
    EXPECT_EQ(Hex(client.Exchange(peer, change)), Hex(Echo(change)));
    EXPECT_EQ(peer.Password(), "new12345");
    // From now on the old password is wrong.
    EXPECT_EQ(client.Exchange(peer, change)[13], 'E');
    const Bytes save = LanRequest(Command::Mask, "255255000000", "new12345");
    EXPECT_EQ(Hex(client.Exchange(peer, save)), Hex(Echo(save)));
}

// Until a test sets a password the peer takes every command, one without a trailer too (the LAN
// link sends one after a read-all that had no reply); a password change ends that.
TEST(UdpClockPeerTest, WithoutAPasswordEveryCommandIsTakenUntilAPasswordChange) {
    UdpClockPeer peer;
    UdpClient client;
    EXPECT_EQ(peer.Password(), std::nullopt);
    const Bytes wrong = LanRequest(Command::Mask, "255255000000", "whatever");
    EXPECT_EQ(Hex(client.Exchange(peer, wrong)), Hex(Echo(wrong)));
    // The serial form of the command is the LAN frame without its trailer.
    const Bytes bare = SerialRequest(Command::Gateway, "010001002254");
    EXPECT_EQ(Hex(client.Exchange(peer, bare)), Hex(Echo(bare)));
    EXPECT_EQ(peer.Params().gateway, "010001002254");
    EXPECT_EQ(peer.Params().mask, "255255000000");

    const Bytes change = LanRequest(Command::Password, ntp::EncodePassword("new"), "any");
    EXPECT_EQ(Hex(client.Exchange(peer, change)), Hex(Echo(change)));
    EXPECT_EQ(peer.Password(), "new");
    // Ten bytes from the end is where the trailer begins. The same request was accepted above,
    // before the change gave the peer a password to check.
    EXPECT_EQ(client.Exchange(peer, wrong)[wrong.size() - 10], 'E');
    // A command without a trailer needs the password now: the next answer is the right one's.
    client.Send(peer, bare);
    const Bytes right = LanRequest(Command::Mask, "255255000000", "new");
    EXPECT_EQ(Hex(client.Exchange(peer, right)), Hex(Echo(right)));

    // Clearing the password brings back the state in which any password is taken.
    peer.SetPassword(std::nullopt);
    EXPECT_EQ(Hex(client.Exchange(peer, wrong)), Hex(Echo(wrong)));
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
    const Bytes save = LanRequest(Command::Gateway, "010001002254");
    Bytes noCommand = save;
    // Index 3 holds the command letter, and Q is none of the clock's; the rest of the frame stays
    // well formed.
    noCommand[3] = 'Q';
    client.Send(peer, noCommand);
    client.Send(peer, ToBytes("hello"));
    // The peer answers in order, so the first answer to come is the save's.
    EXPECT_EQ(Hex(client.Exchange(peer, save)), Hex(Echo(save)));
    // Read without a wait, so a datagram has to be on record by the time its answer arrives.
    ASSERT_EQ(peer.DatagramCount(), 3u);
    EXPECT_EQ(Hex(peer.Datagrams()[0].bytes), Hex(noCommand));
}

TEST(UdpClockPeerTest, BehaviourChangesWhileRunning) {
    UdpClockPeer peer;
    UdpClient client;
    const Bytes request = LanRequest(Command::TimeZone, "+05");
    peer.SetBehaviour(UdpClockPeer::Behaviour::Silent);
    client.Send(peer, request);
    // The record shows that the request was taken while the peer was silent. Switching back sooner
    // could let it be answered normally.
    ASSERT_TRUE(peer.WaitForDatagrams(1, 1000));
    EXPECT_FALSE(client.Receive(100));
    peer.SetBehaviour(UdpClockPeer::Behaviour::Normal);
    EXPECT_EQ(Hex(client.Exchange(peer, request)), Hex(Echo(request)));
}

TEST(UdpClockPeerTest, LateReplyComesAfterItsDelay) {
    UdpClockPeer peer;
    UdpClient client;
    peer.SetBehaviour(UdpClockPeer::Behaviour::LateReply);
    peer.SetLateReplyMs(300);
    const Bytes request = LanRequest(Command::TimeZone, "+05");
    const auto start = Clock::now();
    client.Send(peer, request);
    const std::optional<UdpClient::Reply> reply = client.Receive(3000);
    ASSERT_TRUE(reply);
    // The start is taken before sending, so the measured time includes the whole delay; the bound
    // leaves 10 ms of leeway below the 300.
    EXPECT_GE(MsSince(start), 290);
    EXPECT_EQ(Hex(reply->bytes), Hex(Echo(request)));
}

// One row of the test below: the behaviour to set, the address the answers must come from, and a
// function that derives the expected datagrams, in order, from the proper echo. Where none are
// expected, from is not looked at.
struct MisbehaviourRow {
    const char* name;
    UdpClockPeer::Behaviour behaviour;
    const char* from;
    // The datagrams expected, from the echo of a 27-byte save.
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
    const Bytes request = LanRequest(Command::Gateway, "010001002254");
    client.Send(peer, request);
    // Datagrams are matched one by one in the order of the row, so ShortThenFull fails if the full
    // echo comes first.
    for (const Bytes& expected : row.expected(Echo(request))) {
        const std::optional<UdpClient::Reply> reply = client.Receive();
        ASSERT_TRUE(reply) << "missing a datagram of " << expected.size() << " bytes";
        EXPECT_EQ(reply->from, row.from);
        EXPECT_EQ(Hex(reply->bytes), Hex(expected));
    }
    // A further 100 ms of quiet shows that nothing extra was sent. For the Silent row this is the
    // whole check.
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
    // The peer has to exist first, since it supplies the path that the line opens.
    SlaveLine line(peer.SlavePath());
    ASSERT_TRUE(line.IsOpen()) << peer.SlavePath();
    const Bytes request = SerialRequest(Command::Gateway, "010001002254");
    ASSERT_EQ(request.size(), 17u);
    line.Write(request);
    EXPECT_EQ(Hex(line.Read(17)), Hex(Echo(request)));
    ASSERT_TRUE(peer.WaitForFrames(1, 1000));
    EXPECT_EQ(Hex(peer.Frames()[0]), Hex(request));
    EXPECT_EQ(peer.Params().gateway, "010001002254");
}

TEST(PtyClockPeerTest, ReadAllAnswers140BytesAndSetDefaults68) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetParams(ClockParams::Example());
    line.Write(SerialRequest(Command::ReadAll, ""));
    // Read() takes exactly 140 bytes. A longer answer would leave its rest on the line and spoil
    // the set-defaults comparison that follows.
    EXPECT_EQ(Hex(line.Read(140)), Hex(BuildSerialReadAllReply(ClockParams::Example())));
    line.Write(SerialRequest(Command::SetDefaults, ""));
    EXPECT_EQ(Hex(line.Read(68)), Hex(BuildSerialDefaultsReply(ClockParams::Defaults())));
    EXPECT_EQ(peer.Params().server, ClockParams::Defaults().server);
    EXPECT_EQ(peer.Params().dayTime, ClockParams::Example().dayTime);
}

TEST(PtyClockPeerTest, AnswersOfAWriteAllWaitOnTheLineUntilRead) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    const ClockParams e = ClockParams::Example();
    std::vector<Bytes> requests, echoes;
    for (const char letter : kParameterLetters) {
        requests.push_back(SerialRequest(Command(letter), e.Value(letter)));
        echoes.push_back(Echo(requests.back()));
    }
    // The twelve frames go out in a single write with no answer read in between, so the peer must
    // separate them itself and send its echoes in the same order.
    line.Write(Concat(requests));
    // Waiting for twelve records before reading lets the answers pile up on the line, which is the
    // case under test.
    ASSERT_TRUE(peer.WaitForFrames(12, 2000));
    const Bytes all = Concat(echoes);
    EXPECT_EQ(all.size(), 140u);
    EXPECT_EQ(Hex(line.Read(all.size())), Hex(all));
    EXPECT_EQ(peer.Params(), e);
}

TEST(PtyClockPeerTest, AFrameThatIsNoCommandIsRecordedButNotAnswered) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    Bytes noCommand = SerialRequest(Command::TimeZone, "+05");
    noCommand[3] = 'Q';
    const Bytes request = SerialRequest(Command::TimeZone, "+05");
    // Both frames arrive together, so the unknown one must be skipped without losing the start of
    // the save behind it.
    line.Write(Concat({noCommand, request}));
    // The first bytes on the line are the answer to the save.
    EXPECT_EQ(Hex(line.Read(request.size())), Hex(Echo(request)));
    ASSERT_EQ(peer.FrameCount(), 2u);
    EXPECT_EQ(peer.Params().timeZone, "+05");
}

TEST(PtyClockPeerTest, SplitReplyComesInTwoPartsWithAPause) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetBehaviour(PtyClockPeer::Behaviour::SplitReply);
    peer.SetSplitGapMs(250);
    // The echo has 3 + 1 + 5 + 1 = 10 bytes, so a split at 5 leaves 5 for the second part.
    peer.SetSplitAt(5);
    const Bytes request = SerialRequest(Command::SyncPeriod, "03600");
    line.Write(request);
    const Bytes first = line.Read(5);
    const auto firstAt = Clock::now();
    const Bytes rest = line.Read(request.size() - 5);
    // The time runs from when the first part was read, which may be a little after it was sent, so
    // the bound is 200 and not the full 250.
    EXPECT_GE(MsSince(firstAt), 200);
    EXPECT_EQ(Hex(Concat({first, rest})), Hex(Echo(request)));
}

TEST(PtyClockPeerTest, GarbageAnswersWithoutAStartByte) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetBehaviour(PtyClockPeer::Behaviour::Garbage);
    line.Write(SerialRequest(Command::ReadAll, ""));
    const Bytes reply = line.Read(140);
    ASSERT_EQ(reply.size(), 140u);
    // The length and the twelve end bytes match a real read-all reply; what is lacking is the A0
    // at the head of each frame.
    EXPECT_EQ(std::count(reply.begin(), reply.end(), 0xA0), 0);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), 0xFF), 12);
}

TEST(PtyClockPeerTest, SilentRecordsTheFrameAndAnswersNothing) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetBehaviour(PtyClockPeer::Behaviour::Silent);
    line.Write(SerialRequest(Command::TimeZone, "-12"));
    // The frame is on record before the line is watched, so the 150 ms of quiet are the peer's
    // choice and not a request still on its way.
    ASSERT_TRUE(peer.WaitForFrames(1, 1000));
    EXPECT_TRUE(line.Read(1, 150).empty());
}

TEST(PtyClockPeerTest, ClosePeerHangsUpTheLineAtTheNextFrame) {
    PtyClockPeer peer;
    SlaveLine line(peer.SlavePath());
    peer.SetBehaviour(PtyClockPeer::Behaviour::ClosePeer);
    EXPECT_FALSE(peer.Closed());
    line.Write(SerialRequest(Command::ReadAll, ""));
    // The hang-up is awaited before Closed() is asked, because the peer closes on its own thread
    // some time after the write.
    EXPECT_TRUE(line.HangsUp());
    EXPECT_TRUE(peer.Closed());
    // The frame that triggers the closing is recorded like any other.
    EXPECT_EQ(peer.FrameCount(), 1u);
}

}  // namespace
}  // namespace testsupport
