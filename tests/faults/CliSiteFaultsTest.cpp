// ntpclock-cli against what happens on a site and what an attacker on the LAN sends: a target
// that is no one clock's, a junk datagram before the reply, a passwd echo or a set-defaults reply
// that is not the clock's answer, a copy of the first read during the read-back, and a new
// address that another clock holds already. Peers of the tests' own on loopback.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>

#include "Harness.h"
#include "support/UdpClockPeer.h"

namespace faulttest {
namespace {

using clitest::CliResult;
using clitest::RunCli;
using testsupport::Bytes;
using testsupport::ClockParams;
using testsupport::UdpClockPeer;
using Behaviour = UdpClockPeer::Behaviour;
using Sends = std::vector<std::pair<Bytes, int>>;

constexpr std::size_t kLetterIndex = 3;

std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

char Letter(const Bytes& request) {
    return request.size() > kLetterIndex ? static_cast<char>(request[kLetterIndex]) : '\0';
}

class CliSiteFaultsTest : public testing::Test {
  protected:
    void SetUp() override { peer.SetParams(ClockParams::Example()); }
    QString Host(const UdpClockPeer& p) const {
        return QString::fromStdString(p.Address()) + ':' + QString::number(p.Port());
    }
    CliResult Cli(const QStringList& args, const QString& host) {
        return RunCli(args + QStringList{"--host", host, "--local-port", "0", "--trace"},
                      {{"NTPCLOCK_PASSWORD", "pw"}});
    }
    CliResult Cli(const QStringList& args) { return Cli(args, Host(peer)); }
    QString NewPasswordFile() { return clitest::OwnerOnlyFile(dir.path(), "new", "n3w\n"); }

    QTemporaryDir dir;
    UdpClockPeer peer;
};

// A socket on every address of the machine at a port, in the multicast group 224.0.0.1 on the
// loopback interface as far as the system lets it: it must get nothing.
class Listener {
  public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any);
        socklen_t length = sizeof any;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&any), &length);
        port_ = ntohs(any.sin_port);
        ip_mreq group{};
        group.imr_multiaddr.s_addr = htonl(0xE0000001);
        group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
    }
    ~Listener() { ::close(fd_); }
    std::uint16_t Port() const { return port_; }
    bool GotAnything() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 50) > 0;
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Every command that sends refuses a target that is no one clock's before anything goes out:
// exit 2, the reason named, no password asked, nothing sent.
TEST_F(CliSiteFaultsTest, NullMulticastReservedAndBroadcastTargetsAreRefused) {
    const Listener listener;
    const QString port = QString::number(listener.Port());
    const QStringList newPassword = {"--new-password-file", NewPasswordFile()};
    const struct {
        const char* host;
        const char* says;
    } hosts[] = {
        {"224.0.0.1", "a multicast address"},
        {"239.255.255.250", "a multicast address"},
        {"255.255.255.255", "the broadcast address"},
        {"240.0.0.1", "a reserved address"},
        {"0.0.0.0", "the null address"},
        {"0.1.2.3", "an address of this network (0.0.0.0/8)"},
        // The tests' namespace has the loopback interface only, 127.0.0.1/8.
        {"127.255.255.255", "the broadcast address of this computer's network 127.0.0.0/8"},
        {"127.0.0.0", "the address of this computer's network 127.0.0.0/8"},
    };
    const QList<QStringList> commands = {{"read"},
                                         {"verify", "--sync-period", "600"},
                                         {"write", "--sync-period", "600"},
                                         {"set-defaults"},
                                         QStringList{"passwd"} + newPassword};
    for (const auto& h : hosts) {
        for (const QStringList& command : commands) {
            SCOPED_TRACE(std::string(h.host) + " " + command.first().toStdString());
            const CliResult r = Cli(command, QString(h.host) + ':' + port);
            EXPECT_EQ(r.exit, 2) << Show(r);
            EXPECT_TRUE(r.err.contains(QString("is ") + h.says + ", not one clock's: nothing sent"))
                << Show(r);
            EXPECT_FALSE(r.err.contains(" -> [")) << Show(r);
        }
    }
    // A scanned range that holds such an address at either end, or a network's end anywhere.
    const struct {
        const char* range;
        const char* says;
    } ranges[] = {
        {"224.0.0.0/30", "the range holds 224.0.0.1, a multicast address"},
        {"255.255.255.250-255.255.255.255", "the range holds 255.255.255.250, a reserved"},
        {"0.0.0.0/30", "the range holds 0.0.0.1, an address of this network"},
        {"127.255.255.250-127.255.255.255", "the range holds 127.255.255.255, the broadcast"},
        {"126.255.255.254-127.0.0.3", "the range holds 127.0.0.0, the address of this"},
        {"127.255.255.250-128.0.0.5", "the range holds 127.255.255.255, the broadcast"},
    };
    for (const auto& range : ranges) {
        for (const QStringList& dry : {QStringList{}, QStringList{"--dry-run"}}) {
            SCOPED_TRACE(std::string(range.range) + (dry.isEmpty() ? "" : " --dry-run"));
            const CliResult r = RunCli(QStringList{"scan", "--range", range.range, "--port", port,
                                                   "--allow-large-range", "--trace"} +
                                       dry);
            EXPECT_EQ(r.exit, 2) << Show(r);
            EXPECT_TRUE(r.err.contains(range.says)) << Show(r);
            EXPECT_TRUE(r.err.contains(": nothing sent")) << Show(r);
            EXPECT_FALSE(r.err.contains(" -> [")) << Show(r);
            EXPECT_TRUE(r.out.isEmpty()) << Show(r);
        }
    }
    EXPECT_FALSE(listener.GotAnything());

    // Every other address of the loopback network is one host's: a clock there is reached.
    UdpClockPeer second("127.0.0.2");
    second.SetParams(ClockParams::Example());
    for (const QStringList& command : commands) {
        SCOPED_TRACE("127.0.0.2 " + command.first().toStdString());
        const CliResult r = Cli(command, Host(second));
        EXPECT_NE(r.exit, 2) << Show(r);
        EXPECT_TRUE(r.err.contains(" -> [")) << Show(r);
    }
    const CliResult scan = RunCli({"scan", "--range", "127.0.0.1-127.0.0.2", "--port",
                                   QString::number(second.Port()), "--local-port", "0"});
    EXPECT_EQ(scan.exit, 0) << Show(scan);
    EXPECT_TRUE(scan.out.contains("127.0.0.2")) << Show(scan);
}

// One malformed datagram from the clock, then its reply 5 ms later: the junk is passed over (the
// trace says why), the reply taken.
TEST_F(CliSiteFaultsTest, AMalformedDatagramBeforeTheReplyEndsNoWait) {
    const struct {
        const char* name;
        std::function<Bytes(const Bytes& answer)> junk;
        const char* says;
    } rows[] = {
        {"the reply cut", [](const Bytes& a) { return Bytes(a.begin(), a.end() - 3); },
         "passed over: a datagram of 104 bytes that does not end in the end byte"},
        {"1024 bytes", [](const Bytes&) { return Bytes(1024, 0xFF); },
         "passed over: a datagram of 1024 bytes"},
        {"the largest datagram", [](const Bytes&) { return Bytes(65507, 0xA0); },
         "passed over: a datagram of 65507 bytes"},
        {"one byte after the end byte",
         [](const Bytes& a) {
             Bytes b = a;
             b.push_back('0');
             return b;
         },
         "passed over: a datagram of 108 bytes that does not end in the end byte"},
    };
    peer.SetBehaviour(Behaviour::Scripted);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        peer.SetScript([&row](const Bytes& request, const Bytes& answer) {
            if (Letter(request) != 'A') return Sends{{answer, 0}};
            return Sends{{row.junk(answer), 0}, {answer, 5}};
        });
        const CliResult r = Cli({"read", "--json", "--timeout", "1000"});
        ASSERT_EQ(r.exit, 0) << Show(r);
        EXPECT_EQ(r.Json().first().toObject().value("parameters").toObject().value("gateway"),
                  "10.1.2.254");
        EXPECT_TRUE(r.err.contains(row.says)) << Show(r);
    }
    // A write's echo cut, then the echo: the write goes through and is read back.
    peer.SetScript([](const Bytes& request, const Bytes& answer) {
        if (Letter(request) == 'A') return Sends{{answer, 0}};
        return Sends{{Bytes(answer.begin(), answer.end() - 4), 0}, {answer, 5}};
    });
    const CliResult w = Cli({"write", "--sync-period", "900", "--timeout", "1000"});
    EXPECT_EQ(w.exit, 0) << Show(w);
    EXPECT_EQ(peer.Params().syncPeriod, "00900");
}

// A passwd echo is the frame sent, whole: a trailer that is not the one sent (another password
// field, no end byte where it belongs, a byte more) is no echo of it, and no ok.
TEST_F(CliSiteFaultsTest, APasswdEchoWithAnotherTrailerIsNoOk) {
    const struct {
        const char* name;
        std::function<void(Bytes& echo)> change;  // the 23 bytes: the P record, the trailer
    } rows[] = {
        {"another password field", [](Bytes& e) { e[15] = 'X'; }},
        {"the field one byte longer", [](Bytes& e) { e.insert(e.end() - 1, ' '); }},
        {"the P record's end byte a space", [](Bytes& e) { e[12] = ' '; }},
        {"a record after the trailer",
         [](Bytes& e) {
             const Bytes more = testsupport::ToBytes("V        \xFF");
             e.insert(e.end(), more.begin(), more.end());
         }},
    };
    peer.SetBehaviour(Behaviour::Scripted);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        peer.SetPassword(std::nullopt);
        peer.SetScript([&row](const Bytes& request, const Bytes& answer) {
            Bytes echo = answer;
            if (Letter(request) == 'P') row.change(echo);
            return Sends{{echo, 0}};
        });
        const CliResult r =
            Cli({"passwd", "--new-password-file", NewPasswordFile(), "--json", "--timeout", "300"});
        EXPECT_EQ(r.exit, 1) << Show(r);
        EXPECT_EQ(r.Json().first().toObject().value("result").toString(), "no_answer") << Show(r);
        EXPECT_TRUE(r.err.contains(" passed over: ")) << Show(r);
    }
    // The echo as sent is ok.
    peer.SetPassword(std::nullopt);
    peer.SetBehaviour(Behaviour::Normal);
    const CliResult ok = Cli({"passwd", "--new-password-file", NewPasswordFile()});
    EXPECT_EQ(ok.exit, 0) << Show(ok);
}

// set-defaults is ok only when the reply shows the factory's network values: a clock that keeps
// its own (each parameter named), one with a control byte in a value, one whose trailer is not
// the one sent are no ok.
TEST_F(CliSiteFaultsTest, ASetDefaultsReplyMustShowTheFactoryValues) {
    const auto trailerOf = [](const Bytes& request) {
        return Bytes(request.end() - 10, request.end());
    };
    peer.SetBehaviour(Behaviour::Scripted);

    peer.SetScript([&](const Bytes& request, const Bytes& answer) {
        if (Letter(request) != 'R') return Sends{{answer, 0}};
        return Sends{
            {testsupport::BuildLanDefaultsReply(ClockParams::Example(), trailerOf(request)), 0}};
    });
    const CliResult kept = Cli({"set-defaults", "--json"});
    EXPECT_EQ(kept.exit, 1) << Show(kept);
    const QJsonObject o = kept.Json().first().toObject();
    EXPECT_EQ(o.value("result").toString(), "differ") << Show(kept);
    EXPECT_EQ(o.value("differences").toObject().keys(),
              (QStringList{"clock_address", "gateway", "netmask", "ntp_server"}))
        << Show(kept);
    EXPECT_EQ(o.value("differences").toObject().value("gateway").toObject().value("factory"),
              "192.168.0.1");
    const CliResult table = Cli({"set-defaults"});
    EXPECT_TRUE(table.out.contains("gateway: clock 10.1.2.254, factory 192.168.0.1"))
        << Show(table);

    const struct {
        const char* name;
        std::function<void(Bytes& reply)> change;
        const char* result;
    } rows[] = {
        {"a control byte in the gateway", [](Bytes& r) { r[5] = 0x1B; }, "bad_reply"},
        {"another trailer mark", [](Bytes& r) { r[r.size() - 10] = 'Q'; }, "no_answer"},
        {"another password field", [](Bytes& r) { r[r.size() - 9] = 'x'; }, "no_answer"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        peer.SetScript([&](const Bytes& request, const Bytes& answer) {
            if (Letter(request) != 'R') return Sends{{answer, 0}};
            Bytes reply =
                testsupport::BuildLanDefaultsReply(ClockParams::Defaults(), trailerOf(request));
            row.change(reply);
            return Sends{{reply, 0}};
        });
        const CliResult r = Cli({"set-defaults", "--json", "--timeout", "300"});
        EXPECT_EQ(r.exit, 1) << Show(r);
        EXPECT_EQ(r.Json().first().toObject().value("result").toString(), row.result) << Show(r);
        EXPECT_FALSE(r.All().contains(QChar(0x1B))) << Show(r);
    }

    // The factory values: ok.
    peer.SetBehaviour(Behaviour::Normal);
    const CliResult ok = Cli({"set-defaults"});
    EXPECT_EQ(ok.exit, 0) << Show(ok);
}

// The read before the write comes twice, the copy while the read-back is awaited (before the
// clock's answer to it): the copy is passed over and the read-back taken. A clock that echoes the
// write and keeps its values still differs: its one answer is taken at the time-out.
TEST_F(CliSiteFaultsTest, ACopyOfTheFirstReadDuringTheReadBackIsNoReadBack) {
    std::atomic<int> reads = 0;
    peer.SetBehaviour(Behaviour::Scripted);
    peer.SetScript([&](const Bytes& request, const Bytes& answer) {
        if (Letter(request) != 'A') return Sends{{answer, 0}};
        if (reads++ == 0) return Sends{{answer, 0}, {answer, 100}};
        return Sends{{answer, 250}};
    });
    const CliResult r = Cli({"write", "--sync-period", "900", "--json", "--timeout", "1000"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.Json().first().toObject().value("result").toString(), "ok");
    EXPECT_TRUE(
        r.err.contains(" passed over: the same as the earlier answer, not yet what was "
                       "written"))
        << Show(r);

    // The echo, and the values kept.
    peer.SetParams(ClockParams::Example());
    peer.SetBehaviour(Behaviour::Normal);
    peer.SetCustomAnswer([](const Bytes& request) -> std::optional<Bytes> {
        if (Letter(request) == 'A') return std::nullopt;
        Bytes echo = request;
        echo[0] = 0xA0;
        return echo;
    });
    const CliResult kept = Cli({"write", "--sync-period", "900", "--json", "--timeout", "300"});
    EXPECT_EQ(kept.exit, 1) << Show(kept);
    const QJsonObject o = kept.Json().first().toObject();
    EXPECT_EQ(o.value("result").toString(), "differ") << Show(kept);
    EXPECT_EQ(o.value("differences").toObject().keys(), QStringList{"sync_period_s"});
}

// write --allow-address onto an address that another clock answers at already: the clock is not
// written, and the clash is named as commissioning names it.
TEST_F(CliSiteFaultsTest, ANewAddressInUseIsAClash) {
    UdpClockPeer other("127.0.0.7", peer.Port(), "127.0.0.8");
    const CliResult r = Cli(
        {"write", "--clock-address", "127.0.0.7", "--allow-address", "--json", "--timeout", "300"});
    EXPECT_EQ(r.exit, 1) << Show(r);
    const QJsonObject o = r.Json().first().toObject();
    EXPECT_EQ(o.value("result").toString(), "clash") << Show(r);
    EXPECT_EQ(o.value("detail").toString(),
              "something answers at 127.0.0.7:" + QString::number(peer.Port()) +
                  " already; nothing written");
    // Read, not written; the other clock only read.
    ASSERT_EQ(peer.DatagramCount(), 1u);
    EXPECT_EQ(Letter(peer.Datagrams()[0].bytes), 'A');
    ASSERT_EQ(other.DatagramCount(), 1u);
    EXPECT_EQ(Letter(other.Datagrams()[0].bytes), 'A');
    EXPECT_EQ(peer.Params(), ClockParams::Example());
}

}  // namespace
}  // namespace faulttest
