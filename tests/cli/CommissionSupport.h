#pragma once
// What the commissioning tests of the tool and of the window share: the plan, profile and record
// files of a test, and two clocks behind one address on loopback, as two new clocks plugged in at
// once are.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "ClockModel.h"
#include "Harness.h"

namespace clitest {

// Where the new clocks of the tests answer.
inline constexpr const char* kFactory = "127.0.0.60";

// ntpclock-cli started and read as it runs; killed by its process id if it still runs at the
// end.
class Running {
  public:
    // With password as NTPCLOCK_PASSWORD.
    Running(const QStringList& args, const QString& password) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NTPCLOCK_PASSWORD", password);
        cli_.setProcessEnvironment(env);
        cli_.start(QStringLiteral(NTPCLOCK_CLI_PATH), args);
        EXPECT_TRUE(cli_.waitForStarted());
    }
    ~Running() {
        if (cli_.state() != QProcess::NotRunning) {
            cli_.kill();
            cli_.waitForFinished();
        }
    }
    bool WaitFor(const char* text, int ms = 15000) {
        const QDeadlineTimer deadline(ms);
        while (!err_.contains(text) && !deadline.hasExpired()) {
            cli_.waitForReadyRead(50);
            err_ += cli_.readAllStandardError();
        }
        return err_.contains(text);
    }
    int Interrupt() {
        kill(static_cast<pid_t>(cli_.processId()), SIGINT);
        EXPECT_TRUE(cli_.waitForFinished(15000));
        err_ += cli_.readAllStandardError();
        return cli_.exitCode();
    }
    QProcess& Process() { return cli_; }
    const QByteArray& Err() const { return err_; }

  private:
    QProcess cli_;
    QByteArray err_;
};

// A profile for the plans of the tests: on loopback, with a sync period and a time zone.
inline const QByteArray kSiteProfile = R"({"gateway": "127.0.0.1", "netmask": "255.255.0.0",
                                           "sync_period_s": 600, "time_zone_h": 1})";

// The simulator's options for count new clocks, the next one 50 ms after the last has left.
inline QStringList Fresh(int count) {
    return {"--fresh-clocks", QString::number(count), "--fresh-delay", "50"};
}

// A test's plan, profile and record in a folder of its own.
class CommissionFiles : public testing::Test {
  protected:
    // The plan written as planName, its record beside it as a run names it, and the profile.
    void Files(const QString& planName, const QByteArray& plan,
               const QByteArray& profile = kSiteProfile) {
        ASSERT_TRUE(dir_.isValid());
        plan_ = File(planName, plan);
        profile_ = File("site.json", profile);
        record_ = dir_.filePath(planName.chopped(4) + ".record.csv");
    }
    QString File(const QString& name, const QByteArray& text) {
        return TestFile(dir_.path(), name, text);
    }
    // The record (or another file) as it is now; empty when there is none.
    QByteArray RecordText(const QString& path = {}) const {
        QFile f(path.isEmpty() ? record_ : path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QString plan_, profile_, record_;
};

// Several clocks behind one address, as two clocks plugged in at once are: each answers every
// request (the simulator's clock), the second delayMs after the first.
class TwoClocksAtOneAddress {
  public:
    TwoClocksAtOneAddress(const char* address, int delayMs, const std::string& password)
        : delayMs_(delayMs) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        for (ntpsim::ClockModel& clock : clocks_) clock.SetWritePassword(password);
        thread_ = std::thread([this] { Run(); });
    }
    ~TwoClocksAtOneAddress() {
        done_ = true;
        thread_.join();
        ::close(fd_);
    }
    quint16 Port() const { return port_; }
    // The requests that were not a read-all.
    int Writes() const { return writes_; }
    int Requests() const { return requests_; }

  private:
    void Run() {
        using Clock = std::chrono::steady_clock;
        std::multimap<Clock::time_point, std::pair<sockaddr_in, ntpsim::Bytes>> due;
        while (!done_) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 5);
            for (auto it = due.begin(); it != due.end() && it->first <= Clock::now();) {
                ::sendto(fd_, it->second.second.data(), it->second.second.size(), 0,
                         reinterpret_cast<const sockaddr*>(&it->second.first),
                         sizeof it->second.first);
                it = due.erase(it);
            }
            if (!(p.revents & POLLIN)) continue;
            ntpsim::Bytes request(2048);
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, request.data(), request.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            request.resize(static_cast<std::size_t>(n));
            ++requests_;
            if (!ntpsim::ClockModel::IsReadAll(ntpsim::SimLink::Udp, request)) ++writes_;
            for (int i = 0; i < 2; ++i) {
                const ntpsim::Answer answer = clocks_[i].Respond(ntpsim::SimLink::Udp, request);
                if (answer.reply.empty()) continue;
                due.emplace(Clock::now() + std::chrono::milliseconds(i * delayMs_),
                            std::make_pair(from, answer.reply));
            }
        }
    }

    int fd_ = -1;
    quint16 port_ = 0;
    int delayMs_;
    ntpsim::ClockModel clocks_[2];
    std::atomic<bool> done_{false};
    std::atomic<int> writes_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace clitest
