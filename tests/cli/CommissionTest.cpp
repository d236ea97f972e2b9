// ntpclock-cli commission: new clocks, one after another at the factory address, each taken to
// its row's address holding the profile and the row's values, with the record that lets a run
// start again where it stopped. The new clocks are peers of the test's own on loopback: a clock
// at the factory address that, when it takes a new address, answers there from then on while the
// next new clock takes its place.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>
#include <mutex>

#include "Harness.h"
#include "support/UdpClockPeer.h"

namespace {

using clitest::CliResult;
using clitest::RunCli;
using clitest::Sim;
using testsupport::Bytes;
using testsupport::ClockParams;
using testsupport::UdpClockPeer;

const QString kPassword = QStringLiteral("C0mm!s");
const char* const kFactory = "127.0.0.60";

std::string Show(const CliResult& r) {
    return ("exit " + QString::number(r.exit) + "\n" + r.All()).toStdString();
}

// The twelve values of a combined write-all frame (kind, "00", then each record's letter and
// value and 0xFF), as the clock holds them.
ClockParams FromWriteAll(const Bytes& frame) {
    ClockParams p;
    std::size_t i = 3;
    for (const char letter : testsupport::kParameterLetters) {
        std::string value;
        for (++i; i < frame.size() && frame[i] != 0xFF; ++i) value += static_cast<char>(frame[i]);
        ++i;
        p.Value(letter) = value;
    }
    return p;
}

std::string Wire(const QString& dotted) {
    std::string out;
    for (const QString& octet : dotted.split('.')) {
        out += QStringLiteral("%1").arg(octet.toInt(), 3, 10, QChar('0')).toStdString();
    }
    return out;
}

// New clocks at the factory address, count of them, one at a time, and the addresses they may
// be moved to (silent until a clock moves there). A clock that takes a new address, in the
// combined write-all or in a single C command, answers there from then on with what it holds,
// and the next new clock answers at the factory address.
class NewClocks {
  public:
    NewClocks(int count, const QStringList& addresses) : left_(count) {
        factory_ = std::make_unique<UdpClockPeer>(kFactory, 0, "127.0.0.61");
        for (const QString& a : addresses) {
            auto peer =
                std::make_unique<UdpClockPeer>(a.toStdString(), factory_->Port(), "127.0.0.61");
            peer->SetBehaviour(UdpClockPeer::Behaviour::Silent);
            places_.push_back(std::move(peer));
        }
        factory_->SetCustomAnswer([this](const Bytes& request) { return Answer(request); });
    }

    UdpClockPeer& Factory() { return *factory_; }
    UdpClockPeer& At(std::size_t i) { return *places_[i]; }
    quint16 Port() const { return factory_->Port(); }
    std::size_t Requests() const {
        std::size_t n = factory_->DatagramCount();
        for (const auto& p : places_) n += p->DatagramCount();
        return n;
    }

  private:
    std::optional<Bytes> Answer(const Bytes& request) {
        if (request.size() < 14 || request[1] != '0' || request[2] != '0') return std::nullopt;
        const bool writeAll = request.size() == 117;
        const bool address = request[3] == 'C' && request.size() == 27;
        if (!writeAll && !address) return std::nullopt;
        ClockParams now = factory_->Params();
        if (writeAll) now = FromWriteAll(request);
        if (address) now.clock = std::string(request.begin() + 4, request.begin() + 16);
        Bytes echo = request;
        echo[0] = 0xA0;
        if (now.clock == factory_->Params().clock) {
            factory_->SetParams(now);
            return echo;
        }
        for (auto& place : places_) {
            if (Wire(QString::fromStdString(place->Address())) == now.clock) {
                place->SetParams(now);
                place->SetBehaviour(UdpClockPeer::Behaviour::Normal);
            }
        }
        // The next one, or none.
        factory_->SetParams(ClockParams::Defaults());
        if (--left_ <= 0) factory_->SetBehaviour(UdpClockPeer::Behaviour::Silent);
        return echo;
    }

    int left_;
    std::unique_ptr<UdpClockPeer> factory_;
    std::vector<std::unique_ptr<UdpClockPeer>> places_;
};

const QStringList kAddresses = {"127.0.3.1", "127.0.3.2", "127.0.3.3", "127.0.3.4", "127.0.3.5"};

class CommissionTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        plan_ = File("building.csv",
                     "name,clock_address,time_zone_h,ntp_server\n"
                     "\"Floor 1, east\",127.0.3.1,3,\n"
                     "Floor 1 west,127.0.3.2,,\n"
                     "Floor 2 east,127.0.3.3,-2,127.0.0.99\n"
                     "Floor 2 west,127.0.3.4,,\n"
                     "Hall,127.0.3.5,,\n");
        profile_ = File("site.json",
                        R"({"gateway": "127.0.0.1", "netmask": "255.255.0.0",
                            "ntp_server": "127.0.0.2", "sync_period_s": 600,
                            "time_zone_h": 1, "night_time": "23:30:00"})");
        record_ = dir_.filePath("building.record.csv");
    }

    QString File(const QString& name, const QByteArray& text) {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }
    QStringList Record() {
        QFile f(record_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    CliResult Commission(quint16 port, const QStringList& more = {}) {
        return RunCli(QStringList{"commission", "--plan", plan_, "--profile", profile_, "--yes",
                                  "--from", QStringLiteral("%1:%2").arg(kFactory).arg(port),
                                  "--local-port", "0", "--timeout", "200"} +
                          more,
                      {{"NTPCLOCK_PASSWORD", kPassword}});
    }
    // The clock at an address as ntpclock-cli reads it, on its own.
    QJsonObject ReadAt(const QString& address, quint16 port) {
        const CliResult r = RunCli({"read", "--host", address + ':' + QString::number(port),
                                    "--json", "--local-port", "0"});
        EXPECT_EQ(r.exit, 0) << Show(r);
        return r.Json().first().toObject().value("parameters").toObject();
    }

    QTemporaryDir dir_;
    QString plan_, profile_, record_;
};

TEST_F(CommissionTest, FiveNewClocksEachEndAtItsRowHoldingItsValues) {
    NewClocks clocks(5, kAddresses);
    const CliResult r = Commission(clocks.Port(), {"--json"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    // One line a row, said and recorded.
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 6) << record.join('\n').toStdString();
    EXPECT_TRUE(record[0].startsWith("row,name,address,time,link,gateway,"))
        << record[0].toStdString();
    EXPECT_TRUE(record[1].startsWith("1,\"Floor 1, east\",127.0.3.1,20"))
        << record[1].toStdString();
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(record[i].contains(",ok,")) << record[i].toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("row %1, ").arg(i))) << Show(r);
    }
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << Show(r);
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(first.value("name").toString(), "Floor 1, east");
    EXPECT_EQ(first.value("result").toString(), "ok");
    EXPECT_EQ(first.value("link").toString(),
              QStringLiteral("udp %1:%2").arg(kFactory).arg(clocks.Port()));
    EXPECT_EQ(first.value("parameters").toObject().value("clock_address").toString(), "127.0.3.1");
    EXPECT_TRUE(r.err.contains("5 of 5 rows done")) << Show(r);

    // Each clock at its address, read on its own: the profile, the row's own values over it,
    // and what the profile leaves as the clock had it.
    for (int i = 0; i < 5; ++i) {
        const QJsonObject p = ReadAt(kAddresses[i], clocks.Port());
        EXPECT_EQ(p.value("clock_address").toString(), kAddresses[i]);
        EXPECT_EQ(p.value("gateway").toString(), "127.0.0.1");
        EXPECT_EQ(p.value("netmask").toString(), "255.255.0.0");
        EXPECT_EQ(p.value("sync_period_s").toInt(), 600);
        EXPECT_EQ(p.value("night_time").toString(), "23:30:00");
        EXPECT_EQ(p.value("day_time").toString(), "08:00:00");
        EXPECT_EQ(p.value("time_zone_h").toInt(), i == 0 ? 3 : i == 2 ? -2 : 1) << i;
        EXPECT_EQ(p.value("ntp_server").toString(), i == 2 ? "127.0.0.99" : "127.0.0.2") << i;
    }
    // Nothing left at the factory address.
    EXPECT_EQ(clocks.Factory().Params(), ClockParams::Defaults());

    // Started again with the record: every row done, nothing sent.
    const std::size_t before = clocks.Requests();
    const CliResult again = Commission(clocks.Port());
    EXPECT_EQ(again.exit, 0) << Show(again);
    EXPECT_TRUE(again.err.contains("5 of 5 rows done (5 by an earlier run)")) << Show(again);
    EXPECT_EQ(clocks.Requests(), before);
    EXPECT_EQ(Record().size(), 6);
}

TEST_F(CommissionTest, AClashStopsBeforeAnythingIsWritten) {
    NewClocks clocks(5, kAddresses);
    // Something answers at row 2's address already.
    clocks.At(1).SetBehaviour(UdpClockPeer::Behaviour::Normal);
    const CliResult r = Commission(clocks.Port());
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_TRUE(r.out.contains("row 1, Floor 1, east \u2192 127.0.3.1: ok")) << Show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("row 2, Floor 1 west \u2192 127.0.3.2: clash "
                                              "(something answers at 127.0.3.2:%1 already; "
                                              "nothing written)")
                                   .arg(clocks.Port())))
        << Show(r);
    EXPECT_TRUE(r.err.contains("stopped: 1 of 5 rows done")) << Show(r);
    // The second new clock was read, and given nothing.
    EXPECT_EQ(clocks.Factory().Params(), ClockParams::Defaults());
    std::size_t writes = 0;
    for (const auto& d : clocks.Factory().Datagrams()) writes += d.bytes.size() > 5;
    EXPECT_EQ(writes, 1u);
    EXPECT_EQ(clocks.At(1).Params(), ClockParams::Defaults());
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 3);
    EXPECT_TRUE(record[2].contains(",clash,")) << record[2].toStdString();

    // The clash gone, a run with the same record goes on at row 2.
    clocks.At(1).SetBehaviour(UdpClockPeer::Behaviour::Silent);
    const CliResult rest = Commission(clocks.Port());
    EXPECT_EQ(rest.exit, 0) << Show(rest);
    EXPECT_TRUE(rest.err.contains("5 of 5 rows done (1 by an earlier run)")) << Show(rest);
    EXPECT_EQ(clocks.At(1).Params().clock, "127000003002");
}

TEST_F(CommissionTest, AnAddressNotOnThisComputersNetworksIsCheckedBeforeItChanges) {
    // 10.200.0.5 cannot be reached from here (only loopback is up): nothing is sent there. The
    // values go first and are read back at the factory address, then the address alone, and
    // the factory address must then answer no more with them.
    plan_ = File("far.csv",
                 "name,clock_address,gateway,netmask\nFar,10.200.0.5,10.200.0.1,255.255.0.0\n");
    record_ = dir_.filePath("far.record.csv");
    NewClocks clocks(1, {});
    const CliResult r = Commission(clocks.Port());
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.contains("Far \u2192 10.200.0.5: ok (read back before the address changed"))
        << Show(r);
    QStringList sent;
    for (const auto& d : clocks.Factory().Datagrams()) {
        sent << QString::number(d.bytes.size()) + QChar(d.bytes[3]);
    }
    // read, the write-all with the factory address kept, the read-back, the address, the check
    // (twice: nothing answering must not rest on one datagram).
    EXPECT_EQ(sent, (QStringList{"5A", "117G", "5A", "27C", "5A", "5A"}));
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 2);
    EXPECT_TRUE(record[1].contains(",10.200.0.5,")) << record[1].toStdString();
}

TEST_F(CommissionTest, ABadPlanGetsEveryProblemWithItsLineAndNothingIsSent) {
    NewClocks clocks(1, kAddresses);
    plan_ = File("bad.csv",
                 "name,clock_address,netmask,gateway,colour\n"
                 "A,127.0.3.1,255.255.255.0,127.0.3.254,red\n"
                 "B,127.0.3.1,255.255.255.0,127.0.3.254,red\n"
                 "A,127.0.3.0,255.255.255.0,127.0.3.254,red\n"
                 "C,127.0.3.9,255.255.0.255,127.0.3.254,red\n"
                 "D,127.0.3.10,255.255.255.0,127.0.4.1,red\n"
                 "E,127.0.3.300,255.255.255.0,127.0.3.1,red\n");
    for (const QStringList& extra : {QStringList{}, QStringList{"--check"}}) {
        const CliResult r = Commission(clocks.Port(), extra);
        EXPECT_EQ(r.exit, 2) << Show(r);
        EXPECT_TRUE(r.out.isEmpty()) << Show(r);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        const QString at = "ntpclock-cli: plan " + plan_ + " line ";
        const QStringList expected = {
            at + "1: unknown column 'colour'",
            at + "3: clock_address 127.0.3.1 is on line 2 as well",
            at + "4: name 'A' is on line 2 as well",
            at + "4: clock_address 127.0.3.0 is the network address of 127.0.3.0/24",
            at + "5: netmask 255.255.0.255 is not contiguous",
            at + "6: gateway 127.0.4.1 lies outside the clock's subnet 127.0.3.0/24",
            at + "7: clock_address: '127.0.3.300' is not allowed",
            "ntpclock-cli: plan " + plan_ + ": 7 problems, nothing sent",
        };
        ASSERT_EQ(lines.size(), expected.size()) << Show(r);
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].startsWith(expected[i])) << lines[i].toStdString();
        }
    }
    EXPECT_EQ(clocks.Requests(), 0u);
    EXPECT_FALSE(QFile::exists(dir_.filePath("bad.record.csv")));

    // An address this computer holds itself, and the factory address as --from gives it.
    profile_ = File("bare.json", R"({"sync_period_s": 600})");
    for (const char* address : {"127.0.0.1", kFactory}) {
        plan_ =
            File("mine.csv", QByteArray("name,clock_address\nA,127.0.3.1\nB,") + address + "\n");
        const CliResult r = Commission(clocks.Port());
        EXPECT_EQ(r.exit, 2) << Show(r);
        EXPECT_TRUE(r.err.contains(QStringLiteral("line 3: clock_address %1 is ").arg(address)))
            << Show(r);
    }
    EXPECT_EQ(clocks.Requests(), 0u);

    const CliResult good = Commission(
        clocks.Port(), {"--check", "--plan", File("ok.csv", "name,clock_address\nA,127.0.3.1\n")});
    EXPECT_EQ(good.exit, 0) << Show(good);
    EXPECT_EQ(clocks.Requests(), 0u);
}

TEST_F(CommissionTest, CtrlCBetweenRowsStopsCleanly) {
    NewClocks clocks(5, kAddresses);
    // Without --yes: Enter for each row, from a pipe.
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NTPCLOCK_PASSWORD", kPassword);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(NTPCLOCK_CLI_PATH),
              {"commission", "--plan", plan_, "--profile", profile_, "--from",
               QStringLiteral("%1:%2").arg(kFactory).arg(clocks.Port()), "--local-port", "0",
               "--timeout", "200"});
    ASSERT_TRUE(cli.waitForStarted());
    QByteArray err, out;
    const auto waitFor = [&](QByteArray& into, QProcess::ProcessChannel channel, const char* text) {
        const QDeadlineTimer deadline(15000);
        while (!into.contains(text) && !deadline.hasExpired()) {
            cli.waitForReadyRead(50);
            cli.setReadChannel(QProcess::StandardError);
            err += cli.readAll();
            cli.setReadChannel(QProcess::StandardOutput);
            out += cli.readAll();
        }
        (void)channel;
        return into.contains(text);
    };
    ASSERT_TRUE(waitFor(err, QProcess::StandardError, "row 1, Floor 1, east")) << err.toStdString();
    cli.write("\n");
    ASSERT_TRUE(waitFor(out, QProcess::StandardOutput, "127.0.3.1: ok")) << out.toStdString();
    ASSERT_TRUE(waitFor(err, QProcess::StandardError,
                        "row 2, Floor 1 west \xE2\x86\x92 127.0.3.2: connect"))
        << err.toStdString();
    const std::size_t before = clocks.Requests();
    kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(15000));
    err += cli.readAllStandardError();
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped by Ctrl-C: 1 of 5 rows done")) << err.toStdString();
    EXPECT_EQ(clocks.Requests(), before);
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 2);
    EXPECT_TRUE(record[1].contains(",ok,"));
}

TEST_F(CommissionTest, OverTheSerialLine) {
    Sim clock({"--pty", "--no-udp"});
    ASSERT_TRUE(clock.Ready()) << clock.Output().toStdString();
    plan_ = File("one.csv", "name,clock_address,dcf_timeout_s\nBasement,127.0.3.7,900\n");
    record_ = dir_.filePath("one.record.csv");
    const CliResult r = RunCli({"commission", "--plan", plan_, "--profile", profile_, "--yes",
                                "--serial", clock.Pty(), "--local-port", "0", "--timeout", "200"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.contains("row 1, Basement \u2192 127.0.3.7: ok")) << Show(r);
    const QStringList record = Record();
    ASSERT_EQ(record.size(), 2);
    EXPECT_TRUE(record[1].contains(",serial " + clock.Pty() + ",")) << record[1].toStdString();
    const CliResult read = RunCli({"read", "--serial", clock.Pty(), "--json"});
    const QJsonObject p = read.Json().first().toObject().value("parameters").toObject();
    EXPECT_EQ(p.value("clock_address").toString(), "127.0.3.7");
    EXPECT_EQ(p.value("dcf_timeout_s").toInt(), 900);
    EXPECT_EQ(p.value("sync_period_s").toInt(), 600);
    EXPECT_EQ(p.value("gateway").toString(), "127.0.0.1");
}

}  // namespace
