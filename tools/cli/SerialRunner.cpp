#include "SerialRunner.h"

#include "links/ExchangeDriver.h"
#include "links/SerialOpenError.h"
#include "links/SerialTransport.h"
#include "protocol/SerialTimeouts.h"

namespace cli {

namespace {

// What the driver asks of its user: the serial link is in use; messages are kept, not shown.
class Services final : public links::DriverServices {
  public:
    ntp::Link LinkInUse() const override { return ntp::Link::Serial; }
    void ArmTimer1() override {}
    void ShowMessage(const QString& text) override { message = text; }
    links::LanEndpoint RemoteEndpoint() const override { return {}; }
    QString message;
};

// The real port, traced when there is a sink.
std::unique_ptr<links::SerialTransport> Port(links::TraceSink trace) {
    auto port = links::CreateSerialTransport();
    if (!trace) return port;
    return std::make_unique<links::TracedSerialTransport>(std::move(port), std::move(trace));
}

}  // namespace

struct SerialRunner::Parts {
    explicit Parts(links::TraceSink trace) : serial(Port(std::move(trace))) {}
    ntp::ExchangeState state;
    Services services;
    std::unique_ptr<links::SerialTransport> serial;
    links::ExchangeDriver driver{state, services, *serial};
};

SerialRunner::SerialRunner(links::TraceSink trace)
    : parts_(std::make_unique<Parts>(std::move(trace))) {}
SerialRunner::~SerialRunner() = default;

bool SerialRunner::Open(const SerialOptions& options, std::string& error) {
    links::SerialTransport& port = *parts_->serial;
    if (!port.Open(options.device)) {
        error =
            options.device.toStdString() + ": " + links::OpenFailureReason(port.OpenErrorCode());
        return false;
    }
    if (!port.SetState(options.line) ||
        !port.SetTimeouts(ntp::ComputeSerialTimeouts(options.line.BaudRate))) {
        error = options.device.toStdString() + ": the line settings are refused";
        return false;
    }
    return true;
}

Judgement SerialRunner::Run(const std::vector<Request>& requests) {
    Judgement last{Outcome::NoAnswer, "nothing sent", {}};
    for (const Request& request : requests) {
        ntp::ExchangeState& state = parts_->state;
        state = ntp::ExchangeState{};
        parts_->services.message.clear();
        Prepare(state, request);
        parts_->driver.SendCommand();
        if (!state.SentFlag) {
            return {Outcome::BadReply, request.Name() + ": the line did not take the frame", {}};
        }
        parts_->driver.ReceiveReply();
        last = Judge(state, request, ntp::Link::Serial, parts_->driver.LastSerialWrite());
        if (last.outcome == Outcome::NoAnswer) last.detail = request.Name() + ": no reply";
        if (last.outcome != Outcome::Ok) return last;
    }
    return last;
}

}  // namespace cli
