#include "building/Actions.h"

#include "fleet/Judging.h"
#include "fleet/LanTargets.h"
#include "fleet/Request.h"
#include "fleet/Secrets.h"
#include "fleet/WriteRun.h"

namespace building {

using fleet::Judgement;
using fleet::TargetResult;

namespace {

// What the action makes of a target's judgement, as the tool's command of the same name.
TargetResult Judged(const Job& job, const std::string& name, Judgement j) {
    switch (job.action) {
        case Action::Verify:
            return fleet::VerifyResult(name, std::move(j), job.values);
        case Action::SetDefaults:
            return fleet::SetDefaultsResult(name, std::move(j));
        default:
            return fleet::PlainResult(name, std::move(j));
    }
}

std::vector<fleet::Request> RequestsOf(const Job& job) {
    const fleet::SecretStore& store = fleet::SecretStore::Get();
    switch (job.action) {
        case Action::SetDefaults:
            return fleet::Checked(ntp::Link::Lan,
                                  fleet::SetDefaultsRequests(job.nonVolatile, store.Current()));
        case Action::Passwd:
            return fleet::Checked(
                ntp::Link::Lan,
                fleet::PasswdRequests(job.nonVolatile, store.Current(), store.New()));
        default:
            return fleet::ReadRequests(job.nonVolatile, {});
    }
}

}  // namespace

bool NeedsPassword(Action action) {
    return action == Action::Write || action == Action::SetDefaults || action == Action::Passwd;
}

Runner::Runner(const LinkOptions& options)
    : options_(options),
      socket_(std::make_unique<fleet::FleetSocket>(fleet::ReceiveBytesFor(options.parallel))) {}

Runner::~Runner() = default;

QString Runner::BindLocalPort() {
    if (socket_->Rebind(options_.localPort) || options_.localPort == 0) return {};
    return QStringLiteral(
               "Локальный UDP-порт %1 занят другой программой (открыта ещё одна копия?): "
               "запросы уйдут с другого порта, а часы, отвечающие на порт %1, ответят той "
               "программе.")
        .arg(options_.localPort);
}

std::vector<fleet::Endpoint> Runner::Endpoints(const std::vector<fleet::Target>& targets,
                                               std::vector<std::string>& names) {
    return fleet::LanEndpoints(targets, std::nullopt, options_.port, *socket_, names);
}

std::vector<fleet::Endpoint> Runner::Endpoints(const fleet::AddressRange& range, std::uint16_t port,
                                               std::vector<std::string>& names) {
    return fleet::LanEndpoints({}, range, port, *socket_, names);
}

std::vector<TargetResult> Runner::Run(const Job& job) {
    stops_ = 0;
    fleet::UdpRunner runner(
        *socket_, fleet::LanRunSettings(options_.timeoutMs, options_.retries, options_.parallel,
                                        job.rate, socket_->ReceiveBufferBytes()));
    runner_ = &runner;
    runner.progress = [this](std::size_t done, std::size_t total) {
        if (progress) progress(done, total);
    };
    std::vector<TargetResult> results;
    try {
        if (job.action == Action::Write) {
            const fleet::WriteOptions options{job.values, job.nonVolatile,
                                              fleet::SecretStore::Get().Current(), true};
            results = fleet::WriteOverLan(runner, job.endpoints, job.names, options,
                                          [this] { return stops_ > 0; });
            for (TargetResult& r : results) r.detail = fleet::MaskedSecrets(std::move(r.detail));
        } else {
            const std::vector<fleet::Request> requests = RequestsOf(job);
            runner.finished = [&](std::size_t target, const Judgement& j) {
                if (finished) finished(target, Judged(job, job.names[target], j));
            };
            std::vector<Judgement> judgements =
                stops_ > 0 ? std::vector<Judgement>(job.endpoints.size(),
                                                    {fleet::Outcome::NotStarted, "not started", {}})
                           : runner.Run(job.endpoints, requests);
            results.reserve(judgements.size());
            for (std::size_t i = 0; i < judgements.size(); ++i) {
                results.push_back(Judged(job, job.names[i], std::move(judgements[i])));
            }
        }
    } catch (...) {
        runner_ = nullptr;
        fleet::SecretStore::Get().Wipe();
        throw;
    }
    runner_ = nullptr;
    // The last exchange is over and the details are masked: the passwords go.
    fleet::SecretStore::Get().Wipe();
    return results;
}

void Runner::Stop() {
    ++stops_;
    if (!runner_) return;
    if (stops_ == 1) {
        runner_->Stop();
    } else {
        runner_->StopNow();
    }
}

}  // namespace building
