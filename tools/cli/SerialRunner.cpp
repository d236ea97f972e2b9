#include "SerialRunner.h"

#include "links/ExchangeDriver.h"
#include "links/SerialTransport.h"
#include "links/UdpLink.h"
#include "protocol/SerialTimeouts.h"

namespace cli {

namespace {

// The real port, with every byte written and read shown to the trace.
class TracedSerial final : public links::SerialTransport {
  public:
    explicit TracedSerial(const SerialRunner::Trace& trace) : trace_(trace) {}
    bool Open(const QString& name) override { return port_.Open(name); }
    void Close() override { port_.Close(); }
    bool IsOpen() const override { return port_.IsOpen(); }
    bool GetState(ntp::SerialLineSettings& s) override { return port_.GetState(s); }
    bool SetState(const ntp::SerialLineSettings& s) override { return port_.SetState(s); }
    bool GetTimeouts(ntp::SerialTimeouts& t) override { return port_.GetTimeouts(t); }
    bool SetTimeouts(const ntp::SerialTimeouts& t) override { return port_.SetTimeouts(t); }
    void Flush() override { port_.Flush(); }
    void DiscardInput() override { port_.DiscardInput(); }
    bool StartWrite(const std::uint8_t* data, std::size_t count) override {
        if (trace_) trace_(true, ByteView(data, count));
        return port_.StartWrite(data, count);
    }
    ntp::SerialWriteResult LastWrite() override { return port_.LastWrite(); }
    WaitResult WaitForData(int ms) override { return port_.WaitForData(ms); }
    ReadResult Read(std::uint8_t* buffer, std::size_t max, int cycleMs) override {
        const ReadResult r = port_.Read(buffer, max, cycleMs);
        if (r.accepted && r.count > 0 && trace_) trace_(false, ByteView(buffer, r.count));
        return r;
    }

  private:
    const SerialRunner::Trace& trace_;
    links::QtSerialTransport port_;
};

// What the driver asks of its user: the serial link is in use; messages are kept, not shown.
class Operator final : public links::ExchangeOperator {
  public:
    ntp::Link LinkInUse() const override { return ntp::Link::Serial; }
    void ArmTimer1() override {}
    void ShowMessage(const QString& text) override { message = text; }
    links::LanEndpoint RemoteEndpoint() const override { return {}; }
    QString message;
};

}  // namespace

struct SerialRunner::Parts {
    explicit Parts(const Trace& trace) : serial(trace), udp(unusedUdp) {}
    ntp::ExchangeState state;
    Operator op;
    TracedSerial serial;
    links::QtUdpTransport unusedUdp;  // the driver's LAN side, never used here
    links::UdpLink udp;
    links::ExchangeDriver driver{state, op, udp, serial};
};

SerialRunner::SerialRunner() : parts_(std::make_unique<Parts>(trace)) {}
SerialRunner::~SerialRunner() = default;

bool SerialRunner::Open(const SerialOptions& options, std::string& error) {
    links::SerialTransport& port = parts_->serial;
    if (!port.Open(options.device)) {
        error = options.device.toStdString() + ": cannot be opened";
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
        parts_->op.message.clear();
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
