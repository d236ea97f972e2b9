#include "links/ExchangeDriver.h"

#include <QDeadlineTimer>
#include <QThread>

#include "platform/Cp1251.h"
#include "protocol/Conversion.h"
#include "protocol/Errors.h"
#include "protocol/Evaluation.h"
#include "protocol/Extraction.h"
#include "protocol/Frames.h"
#include "protocol/SerialTimeouts.h"

namespace links {

namespace {
const QString kSendFailed = QString::fromUtf8(ntp::kSendFailedText);
const QString kReceiveFailed = QString::fromUtf8(ntp::kReceiveFailedText);
const QString kNoReply = QString::fromUtf8(ntp::kNoReplyText);

// The reply frames in the received bytes that have come whole, start byte to end byte.
std::size_t CompleteFrames(const std::array<std::uint8_t, ntp::kRecvBufSize>& bytes) {
    std::size_t frames = 0;
    bool inFrame = false;
    for (const std::uint8_t b : bytes) {
        if (!inFrame) {
            inFrame = b == ntp::kReplyStartByte;
        } else if (b == ntp::kEndByte) {
            ++frames;
            inFrame = false;
        }
    }
    return frames;
}
}  // namespace

const QString ExchangeDriver::kLocalPortTakenText =
    QString::fromStdString(ntp::LocalPortTakenText());

ExchangeDriver::ExchangeDriver(ntp::ExchangeState& state, DriverServices& services, UdpLink& udp,
                               SerialTransport& serial)
    : state_(state), services_(services), udp_(&udp), serial_(&serial) {}

ExchangeDriver::ExchangeDriver(ntp::ExchangeState& state, DriverServices& services,
                               SerialTransport& serial)
    : state_(state), services_(services), serial_(&serial) {}

void ExchangeDriver::FailWriteAll() {
    if (state_.WriteAllActive) {
        services_.ArmTimer1();
        state_.WriteAllActive = 0;
    }
}

void ExchangeDriver::SendCommand() {
    const std::size_t n = ntp::FrameLength(state_);
    state_.SentFlag = 0;
    state_.ReplyFlag = 0;
    switch (services_.LinkInUse()) {
        case ntp::Link::Serial:
            if (serial_) SendSerial(n);
            break;
        case ntp::Link::Lan:
            if (udp_) SendLan();
            break;
        case ntp::Link::None:
            break;
    }
}

void ExchangeDriver::SendSerial(std::size_t n) {
    ntp::CompleteSerialFrame(state_);
    serial_->Flush();
    // A new exchange starts with an empty input: a late reply to an earlier command must not be
    // taken for this one's. Inside a serial write-all only its first command does this, since
    // the replies to the others arrive while the rest are sent.
    if (!state_.WriteAllActive || state_.WriteAllLeft == ntp::kParameterCount) {
        serial_->DiscardInput();
        writeAllFrames_ = 0;
    }
    if (!serial_->StartWrite(state_.SendBuf.data(), n + 1)) {
        FailWriteAll();
        services_.ShowMessage(kSendFailed);
        return;
    }
    if (state_.WriteAllActive) ++writeAllFrames_;
    if (state_.WriteAllActive && state_.WriteAllLeft > 1) {
        state_.SentTotal += static_cast<std::uint32_t>(n + 1);
        --state_.WriteAllLeft;
        return;
    }
    services_.ArmTimer1();
    state_.SentFlag = 1;
}

void ExchangeDriver::SendLan() {
    const std::size_t length = ntp::CompleteLanFrame(state_);
    udp_->SetLocalPort(kLocalUdpPort);
    // Before the datagram goes out: no reply can be missed while the box is open.
    if (udp_->LocalPortTaken() && !localPortTakenShown_) {
        localPortTakenShown_ = true;
        services_.ShowMessage(kLocalPortTakenText);
    }
    const LanEndpoint endpoint = services_.RemoteEndpoint();
    udp_->SetRemoteHost(endpoint.host);
    const std::int32_t port = ntp::StrToInt(platform::ToCp1251(endpoint.port));
    if (port < 1 || port > 65535) {
        throw ntp::PlatformError(
            QStringLiteral("Недопустимый номер порта %1: допустимы значения от 1 до 65535")
                .arg(port)
                .toStdString());
    }
    udp_->SetRemotePort(static_cast<std::uint16_t>(port));
    state_.SentTotal = static_cast<std::uint32_t>(length);
    // Either the datagram has been handed to the socket when this returns, or the send was
    // abandoned with an error that leaves SendCommand.
    udp_->SendBuffer(state_.SendBuf.data(), length);
    state_.SentFlag = 1;
    QThread::msleep(ntp::ExchangeState::CmdPause);
}

void ExchangeDriver::ReceiveReply() {
    state_.SentFlag = 0;
    state_.ReplyFlag = 0;
    state_.ReplyLen = 0;
    state_.RecvBuf.fill(0);
    switch (services_.LinkInUse()) {
        case ntp::Link::Serial:
            if (serial_) ReceiveSerial();
            break;
        case ntp::Link::Lan:
            services_.ArmTimer1();
            break;
        case ntp::Link::None:
            break;
    }
}

// The serial wait. A single command's wait ends as soon as a reply has been extracted. The wait
// of a write-all collects the replies of all the commands that went out: the clock answers each
// as it comes, a few milliseconds late, so the echoes of the last commands follow those already
// received by more than a read's silence. Its reads therefore follow one another in RecvBuf, and
// it ends on the last echo, on a cycle of silence, or with RecvBuf full. Bytes that are no reply
// (noise) do not end the wait: only the time bound of the line settings or a flood of
// kMaxBytesWithoutReply does.
void ExchangeDriver::ReceiveSerial() {
    serial_->Flush();  // the command has gone out when this returns
    const std::size_t awaited = state_.WriteAllActive ? writeAllFrames_ : 1;
    std::size_t held = 0;  // a write-all's bytes received so far, from the start of RecvBuf
    std::size_t bytesWithoutReply = 0;
    int failedCycles = 0;
    const QDeadlineTimer waitBound(static_cast<qint64>(ntp::ReplyWaitBoundMs(state_.PortDcb)));
    QDeadlineTimer failingSince(QDeadlineTimer::Forever);
    const auto failedCycle = [&] {
        if (failedCycles++ == 0) failingSince.setRemainingTime(kMaxFailingWaitMs);
        return failedCycles >= kMaxFailedCycles || failingSince.hasExpired();
    };
    const auto noReply = [&] {
        // Replies already taken (a write-all's first echoes) are the wait's result.
        if (state_.ReplyFlag) return;
        FailWriteAll();
        services_.ShowMessage(kNoReply);
    };
    for (;;) {
        const SerialTransport::WaitResult wait = serial_->WaitForData(kReplyCycleMs);
        if (wait == SerialTransport::WaitResult::TimedOut) return noReply();
        if (wait == SerialTransport::WaitResult::DataArrived) {
            std::uint8_t* const into = state_.RecvBuf.data() + held;
            const SerialTransport::ReadResult read =
                serial_->Read(into, state_.RecvBuf.size() - held, kReplyCycleMs);
            // The cycle's 2000 ms ran out before the read finished: as a timed-out cycle.
            if (read.accepted && read.cycleEnded) return noReply();
            if (read.accepted) {
                failedCycles = 0;
                failingSince = QDeadlineTimer(QDeadlineTimer::Forever);
                if (awaited > 1) held += read.count;
                ntp::ExtractSerialReply(state_);
                if (state_.ReplyFlag) {
                    // A single command's reply ends the wait, whole or not; a write-all's wait
                    // goes on for the echoes still to come.
                    if (awaited <= 1 || CompleteFrames(state_.RecvBuf) >= awaited ||
                        held >= state_.RecvBuf.size() || waitBound.hasExpired())
                        return;
                    continue;
                }
                bytesWithoutReply += read.count;
                if (bytesWithoutReply >= kMaxBytesWithoutReply || waitBound.hasExpired()) {
                    FailWriteAll();
                    services_.ShowMessage(kReceiveFailed);
                    return;
                }
                continue;
            }
            FailWriteAll();
            services_.ShowMessage(kReceiveFailed);
            if (failedCycle()) return;  // refused again and again: the message has been shown
            continue;
        }
        // The wait itself failed (the port vanished): the next cycle, but not for ever.
        if (failedCycle()) {
            if (state_.ReplyFlag) return;
            FailWriteAll();
            services_.ShowMessage(kReceiveFailed);
            return;
        }
    }
}

}  // namespace links
