// The floor of bench/commission: the least a program can do to commission a plan's rows from the
// factory address on the same fleet library and event loop as ntpclock-cli. Each row: ask the
// factory address with a read-all until one clock answers, every answer counted over the whole
// reply wait (the guard against two clocks at once, which no commissioning may leave out); then
// the one write-all of the profile and the row over what the clock holds, and the read-back at
// the row's address until it answers there. No record, no clash check, no progress, no pause.
//
//   commission_floor FACTORY_HOST:PORT PLAN PROFILE TIMEOUT_MS    (password: NTPCLOCK_PASSWORD)

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fleet/Commission.h"
#include "fleet/FleetSocket.h"
#include "fleet/Profile.h"
#include "fleet/Targets.h"
#include "fleet/UdpRunner.h"
#include "fleet/WriteAll.h"

namespace {

QByteArray Contents(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

fleet::Request ReadAll() {
    fleet::Request r;
    r.operation = fleet::Operation::ReadAll;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* password = std::getenv("NTPCLOCK_PASSWORD");
    if (argc != 5 || !password) {
        std::fprintf(stderr, "usage: commission_floor HOST:PORT PLAN PROFILE TIMEOUT_MS\n");
        return 2;
    }
    const fleet::Target target = fleet::ParseTarget(argv[1], fleet::kDefaultPort);
    const fleet::Endpoint factory{*fleet::ParseIpv4(target.host), target.port};
    const fleet::ParameterSet profile = fleet::ProfileFromJson(Contents(argv[3]));
    bool cp1251 = false;
    const fleet::Plan plan = fleet::PlanOfFile(Contents(argv[2]), "plan", profile, 0, cp1251);
    const int timeoutMs = std::atoi(argv[4]);

    fleet::FleetSocket socket(256 * 1024);
    socket.Rebind(0);
    fleet::UdpRunner runner(socket, {timeoutMs, 0, 1, 0});
    std::vector<std::int64_t> placed;
    for (const fleet::PlanRow& row : plan.rows) {
        fleet::Judgement found;
        for (;;) {
            int answers = 0;
            const auto fromFactory = [&](const links::Datagram& d) {
                if (d.senderIpv4 == factory.ipv4 && d.senderPort == factory.port) ++answers;
            };
            runner.passedOver = [&](const links::Datagram& d, const std::string&) {
                fromFactory(d);
            };
            const auto sent = std::chrono::steady_clock::now();
            found = runner.Run({factory}, {ReadAll()}).front();
            runner.passedOver = nullptr;
            if (found.outcome != fleet::Outcome::Ok) continue;
            ++answers;
            // The rest of the reply wait: a second clock's answer counts.
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - sent);
            QEventLoop loop;
            socket.onDatagram = fromFactory;
            QTimer::singleShot(std::max<int>(0, timeoutMs - static_cast<int>(waited.count())),
                               &loop, &QEventLoop::quit);
            loop.exec();
            socket.onDatagram = nullptr;
            if (answers != 1 || !found.values) continue;
            // Not one of those done already (answering here still).
            const auto address = *found.values->values[fleet::kClockAddressIndex];
            if (std::find(placed.begin(), placed.end(), address) == placed.end()) break;
        }
        const fleet::ParameterSet meant = row.values.Over(profile.Over(*found.values));
        const fleet::Judgement write =
            runner.RunEach({factory}, {fleet::WriteAllRequest(meant, true, password)}).front();
        if (!fleet::ReadBackAfter(write)) {
            std::fprintf(stderr, "%s: the write failed: %s\n", row.name.c_str(),
                         write.detail.c_str());
            return 1;
        }
        const fleet::Endpoint there{row.Address(), factory.port};
        fleet::Judgement back;
        do {
            back = runner.Run({there}, {ReadAll()}).front();
        } while (back.outcome == fleet::Outcome::NoAnswer);
        if (back.outcome != fleet::Outcome::Ok) {
            std::fprintf(stderr, "%s: the read-back failed: %s\n", row.name.c_str(),
                         back.detail.c_str());
            return 1;
        }
        placed.push_back(row.Address());
    }
    return 0;
}
