#include "fleet/SerialRunner.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

#include "fleet/ReplyMatch.h"
#include "links/ExchangeDriver.h"
#include "links/SerialOpenError.h"
#include "links/SerialTransport.h"
#include "protocol/Extraction.h"
#include "protocol/FrameTrace.h"
#include "protocol/Frames.h"
#include "protocol/SerialTimeouts.h"

namespace fleet {

namespace {

// What the driver asks of its user: the serial link is in use; its messages are not shown (the
// judgement of the exchange says what happened).
class Services final : public links::DriverServices {
  public:
    ntp::Link LinkInUse() const override { return ntp::Link::Serial; }
    void ArmTimer1() override {}
    void ShowMessage(const QString&) override {}
    links::LanEndpoint RemoteEndpoint() const override { return {}; }
};

// The real port, traced when there is a sink.
std::unique_ptr<links::SerialTransport> Port(links::TraceSink trace, links::SecretSource secrets) {
    auto port = links::CreateSerialTransport();
    if (!trace) return port;
    return std::make_unique<links::TracedSerialTransport>(std::move(port), std::move(trace),
                                                          std::move(secrets));
}

// When the answer to the request begins at a later start byte of the bytes read (a late frame
// came first), keeps it alone: the bytes before it are dropped and the reply extracted again.
bool TakeLaterAnswer(ntp::ExchangeState& state, const Request& request) {
    auto& buffer = state.RecvBuf;
    for (std::size_t at = 1; at < buffer.size(); ++at) {
        if (buffer[at] != ntp::kReplyStartByte) continue;
        const ByteView rest(buffer.data() + at, buffer.size() - at);
        if (!MatchReply(request, ntp::Link::Serial, rest)) continue;
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(at), buffer.end(), buffer.begin());
        std::fill(buffer.end() - static_cast<std::ptrdiff_t>(at), buffer.end(), 0);
        ntp::ExtractSerialReply(state);
        return true;
    }
    return false;
}

}  // namespace

struct SerialRunner::Parts {
    Parts(links::TraceSink trace, links::SecretSource secrets)
        : serial(Port(std::move(trace), std::move(secrets))) {}
    ~Parts() { Wipe(state); }
    ntp::ExchangeState state;
    Services services;
    std::unique_ptr<links::SerialTransport> serial;
    links::ExchangeDriver driver{state, services, *serial};
    links::TraceSink trace;  // for the replies passed over
    std::string device;
    ntp::SerialLineSettings line{};  // as set up by Open: it bounds the reply waits
};

SerialRunner::SerialRunner(links::TraceSink trace, links::SecretSource secrets)
    : parts_(std::make_unique<Parts>(trace, std::move(secrets))) {
    parts_->trace = std::move(trace);
}
SerialRunner::~SerialRunner() = default;

bool SerialRunner::Open(const SerialOptions& options, std::string& error) {
    links::SerialTransport& port = *parts_->serial;
    parts_->device = options.device.toStdString();
    if (!port.Open(options.device)) {
        error =
            options.device.toStdString() + ": " + links::OpenFailureReason(port.OpenErrorCode());
        return false;
    }
    ntp::SerialLineSettings line{};
    if (!port.GetState(line)) {
        error = options.device.toStdString() + ": its line settings cannot be read";
        return false;
    }
    const ntp::SerialLineSettings& asked = options.line;
    if (asked.BaudRate != kKeepDeviceSpeed) line.BaudRate = asked.BaudRate;
    if (asked.ByteSize != kKeepDeviceSetting) line.ByteSize = asked.ByteSize;
    if (asked.Parity != kKeepDeviceSetting) line.Parity = asked.Parity;
    if (asked.StopBits != kKeepDeviceSetting) line.StopBits = asked.StopBits;
    line.EofChar = 0xFF;
    // A device without a speed (0, hung up) cannot carry frames.
    if (line.BaudRate == 0) {
        error = options.device.toStdString() + ": the device has no speed; give --baud";
        return false;
    }
    parts_->line = line;
    if (!port.SetState(line) || !port.SetTimeouts(ntp::ComputeSerialTimeouts(line.BaudRate))) {
        error = options.device.toStdString() + ": the line settings are refused";
        return false;
    }
    return true;
}

std::string SerialRunner::GoneNote() const {
    return parts_->serial->IsOpen() ? std::string() : "; the device is gone";
}

Judgement SerialRunner::Gone(const std::string& what) const {
    return {Outcome::BadReply, what + ": not sent, the device is gone", {}};
}

Judgement SerialRunner::Run(const std::vector<Request>& requests,
                            const std::function<bool()>& stopped) {
    Judgement last{Outcome::NoAnswer, "nothing sent", {}};
    for (std::size_t n = 0; n < requests.size(); ++n) {
        const Request& request = requests[n];
        if (stopped && stopped()) {
            if (n == 0) return {Outcome::NotStarted, "not started", {}};
            return {Outcome::Interrupted,
                    "stopped after " + std::to_string(n) + " of " +
                        std::to_string(requests.size()) + " requests",
                    {}};
        }
        // A device that went away is not tried again (a read-back after a write that lost it).
        if (!parts_->serial->IsOpen()) return Gone(request.Name());
        ntp::ExchangeState& state = parts_->state;
        state = ntp::ExchangeState{};
        state.PortDcb = parts_->line;
        Prepare(state, request);
        parts_->driver.SendCommand();
        if (!state.SentFlag) {
            return {Outcome::BadReply,
                    request.Name() + ": the line did not take the frame" + GoneNote(),
                    {}};
        }
        const std::string passedOver = AwaitReply(request);
        last = Judge(state, request, ntp::Link::Serial, parts_->driver.LastSerialWrite());
        if (last.outcome == Outcome::NoAnswer) {
            last.detail = request.Name() + ": no reply";
            if (!passedOver.empty()) last.detail += " (passed over: " + passedOver + ")";
        }
        if (last.outcome != Outcome::Ok) {
            last.detail += GoneNote();
            return last;
        }
    }
    return last;
}

Judgement SerialRunner::RunWriteAll(const ParameterSet& meant, bool nonVolatile,
                                    const std::vector<std::size_t>& order) {
    ntp::ExchangeState& state = parts_->state;
    state = ntp::ExchangeState{};
    state.PortDcb = parts_->line;
    Request one;
    one.operation = Operation::WriteOne;
    one.values = meant;
    one.nonVolatile = nonVolatile;
    // As the driver counts a write-all down: each frame but the last goes out without a wait.
    state.WriteAllActive = 1;
    state.WriteAllLeft = static_cast<std::uint32_t>(order.size());
    state.SentTotal = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        one.parameter = order[k];
        Prepare(state, one);
        parts_->driver.SendCommand();
        if (k + 1 < order.size()) {
            if (!state.WriteAllActive) {
                return {Outcome::BadReply,
                        std::string("write-all: the line did not take the frame of ") +
                            kParameters[order[k]].key + " (" + std::to_string(k) +
                            " of 12 sent before it)" + GoneNote(),
                        {}};
            }
            QThread::msleep(ntp::ExchangeState::CmdPause);
        }
    }
    if (!state.SentFlag) {
        return {
            Outcome::BadReply, "write-all: the line did not take the last frame" + GoneNote(), {}};
    }
    Request all = one;
    all.operation = Operation::WriteAll;
    // The driver's wait and the reading on for echoes after it keep to one time bound.
    const QDeadlineTimer waitBound(static_cast<qint64>(ntp::ReplyWaitBoundMs(state.PortDcb)));
    parts_->driver.ReceiveReply();
    const std::string passedOver = CollectEchoes(all, waitBound);
    Judgement j = Judge(state, all, ntp::Link::Serial, parts_->driver.LastSerialWrite());
    if (j.outcome == Outcome::NoAnswer) {
        j.detail = "write-all: no reply";
        if (!passedOver.empty()) j.detail += " (passed over: " + passedOver + ")";
    }
    if (j.outcome != Outcome::Ok) j.detail += GoneNote();
    return j;
}

void SerialRunner::TracePassedOver(bool beforeReply, const std::string& why) const {
    if (!parts_->trace) return;
    parts_->trace(ntp::trace::Now() + " serial " + parts_->device +
                  (beforeReply ? " passed over before the reply: " : " passed over: ") + why);
}

std::string SerialRunner::AwaitReply(const Request& request) {
    ntp::ExchangeState& state = parts_->state;
    const QDeadlineTimer until(links::ExchangeDriver::kReplyCycleMs);
    std::string passedOver;
    parts_->driver.ReceiveReply();
    while (state.ReplyFlag) {
        ReplyMatch match = MatchReply(request, ntp::Link::Serial, state.RecvBuf);
        if (match) break;
        if (TakeLaterAnswer(state, request)) {
            // Frames that came before the answer in the same read: passed over, the answer kept.
            TracePassedOver(true, match.why);
            break;
        }
        TracePassedOver(false, match.why);
        passedOver = std::move(match.why);
        if (until.hasExpired()) break;
        parts_->driver.ReceiveReply();
    }
    return passedOver;
}

// The driver's wait of a write-all ends on as many frames as went out, but a frame among them may
// be no echo (a late reply to an earlier request, a second copy): each such frame is passed over
// and shown in the trace, and the line is read on while fewer than twelve echoes are in, until the
// twelfth, a cycle of silence or the wait's time bound. RecvBuf then holds the echoes alone, in
// the order they came.
std::string SerialRunner::CollectEchoes(const Request& request, const QDeadlineTimer& waitBound) {
    ntp::ExchangeState& state = parts_->state;
    if (!state.ReplyFlag) return {};
    // The bytes the wait read, without the zeros after them.
    auto last = state.RecvBuf.end();
    while (last != state.RecvBuf.begin() && *(last - 1) == 0) --last;
    std::vector<std::uint8_t> pending(state.RecvBuf.begin(), last);
    std::vector<std::uint8_t> echoes;
    std::array<bool, kParameterCount> seen{};
    std::size_t count = 0;
    std::size_t bytesRead = 0;
    std::string passedOver;
    const auto takeFrames = [&] {
        std::size_t used = 0;
        for (std::size_t at = 0; at < pending.size() && count < kParameterCount; ++at) {
            if (pending[at] != ntp::kReplyStartByte) {
                used = at + 1;  // noise between frames
                continue;
            }
            const auto end = std::find(pending.begin() + static_cast<std::ptrdiff_t>(at),
                                       pending.end(), ntp::kEndByte);
            if (end == pending.end()) break;  // a frame not yet whole
            const std::size_t length = static_cast<std::size_t>(end - pending.begin()) + 1 - at;
            const ByteView frame(pending.data() + at, length);
            ReplyMatch m = MatchWriteAllEcho(request, frame, count, seen);
            if (m) {
                echoes.insert(echoes.end(), frame.begin(), frame.end());
                ++count;
            } else {
                TracePassedOver(count == 0, m.why);
                passedOver = std::move(m.why);
            }
            at += length - 1;
            used = at + 1;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    };
    takeFrames();
    links::SerialTransport& port = *parts_->serial;
    std::array<std::uint8_t, 256> chunk{};
    while (count < kParameterCount && !waitBound.hasExpired() &&
           bytesRead < links::ExchangeDriver::kMaxBytesWithoutReply) {
        if (port.WaitForData(links::ExchangeDriver::kReplyCycleMs) !=
            links::SerialTransport::WaitResult::DataArrived)
            break;
        const links::SerialTransport::ReadResult read =
            port.Read(chunk.data(), chunk.size(), links::ExchangeDriver::kReplyCycleMs);
        if (!read.accepted || read.count == 0) break;
        bytesRead += read.count;
        pending.insert(pending.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(read.count));
        takeFrames();
    }
    state.RecvBuf.fill(0);
    std::copy_n(echoes.begin(), std::min(echoes.size(), state.RecvBuf.size()),
                state.RecvBuf.begin());
    ntp::ExtractSerialReply(state);
    return passedOver;
}

}  // namespace fleet
