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
    if (!state_.WriteAllActive || state_.WriteAllLeft == ntp::kParameterCount)
        serial_->DiscardInput();
    if (!serial_->StartWrite(state_.SendBuf.data(), n + 1)) {
        FailWriteAll();
        services_.ShowMessage(kSendFailed);
        return;
    }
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

void ExchangeDriver::ReceiveSerial() {
    serial_->Flush();  // the command has gone out when this returns
    int failedCycles = 0;
    int readsWithoutReply = 0;
    const QDeadlineTimer waitBound(static_cast<qint64>(ntp::ReplyWaitBoundMs(state_.PortDcb)));
    QDeadlineTimer failingSince(QDeadlineTimer::Forever);
    const auto failedCycle = [&] {
        if (failedCycles++ == 0) failingSince.setRemainingTime(kMaxFailingWaitMs);
        return failedCycles >= kMaxFailedCycles || failingSince.hasExpired();
    };
    while (!state_.ReplyFlag) {
        const SerialTransport::WaitResult wait = serial_->WaitForData(kReplyCycleMs);
        if (wait == SerialTransport::WaitResult::TimedOut) {
            FailWriteAll();
            services_.ShowMessage(kNoReply);
            return;
        }
        if (wait == SerialTransport::WaitResult::DataArrived) {
            const SerialTransport::ReadResult read =
                serial_->Read(state_.RecvBuf.data(), state_.RecvBuf.size(), kReplyCycleMs);
            if (read.accepted && read.cycleEnded) {
                // The cycle's 2000 ms ran out before the read finished: as a timed-out cycle.
                FailWriteAll();
                services_.ShowMessage(kNoReply);
                return;
            }
            if (read.accepted) {
                failedCycles = 0;
                failingSince = QDeadlineTimer(QDeadlineTimer::Forever);
                ntp::ExtractSerialReply(state_);
                if (!state_.ReplyFlag &&
                    (++readsWithoutReply >= kMaxReadsWithoutReply || waitBound.hasExpired())) {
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
            FailWriteAll();
            services_.ShowMessage(kReceiveFailed);
            return;
        }
    }
}

}  // namespace links
