#include "SimServer.h"

#include <arpa/inet.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "protocol/FrameTrace.h"

namespace ntpsim {

namespace {

// Datagrams answered per wake-up before the event loop gets its turn (timers, the pty, signals).
constexpr std::size_t kBurst = 256;

const char* LinkName(SimLink link) {
    return link == SimLink::Udp ? "udp" : "pty";
}

std::string PeerName(std::uint32_t address, std::uint16_t port) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        name += std::to_string((address >> shift) & 0xFF);
        name += shift > 0 ? '.' : ':';
    }
    return name + std::to_string(port);
}

std::string PeerName(const sockaddr_in& peer) {
    return PeerName(ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port));
}

// "<time> <- udp 127.0.0.1:40000 [A0 30 30 41 FF] read-all"; the peer only for UDP.
void PrintExchange(const char* direction, SimLink link, const std::string& peer, ByteView bytes,
                   const std::vector<bool>& hidden, const std::string& text) {
    std::string line = Stamp();
    line += ' ';
    line += direction;
    line += ' ';
    line += LinkName(link);
    if (!peer.empty()) {
        line += ' ';
        line += peer;
    }
    line += " [";
    line += FormatHex(bytes, hidden);
    line += "] ";
    line += text;
    LogLine(line);
}

std::string PartText(const ReplyPart& part, std::size_t index, std::size_t count) {
    std::string text = "reply " + std::to_string(part.bytes.size()) + " bytes";
    if (count > 1) text += ", part " + std::to_string(index + 1) + " of " + std::to_string(count);
    if (part.padding > 0) text += ", ending in " + std::to_string(part.padding) + " zero bytes";
    if (part.delayMs > 0) text += ", after " + std::to_string(part.delayMs) + " ms";
    return text;
}

}  // namespace

std::string Stamp() {
    return ntp::trace::Now();
}

void PrintLine(const std::string& line) {
    LogLine(line);
    FlushLines();
}

void LogLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void FlushLines() {
    std::fflush(stdout);
}

SimServer::SimServer(const ClockModel& model, const Misbehaviour& misbehaviour)
    : models_{model}, misbehaviour_(misbehaviour) {
    // Lines gather in a buffer of their own and go out together (FlushLines).
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

SimServer::~SimServer() {
    FlushLines();
}

bool SimServer::ListenUdp(const std::vector<std::uint32_t>& addresses, quint16 port,
                          QString& error) {
    std::string reason;
    if (!udp_.Bind(addresses, port, reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    models_.resize(std::max<std::size_t>(addresses.size(), 1), models_.front());
    udpNotifier_ = new QSocketNotifier(udp_.PollFd(), QSocketNotifier::Read, this);
    connect(udpNotifier_, &QSocketNotifier::activated, this, &SimServer::ReadDatagrams);
    for (const std::uint32_t address : addresses) {
        LogLine("UDP " + PeerName(address, udp_.Port()));
    }
    FlushLines();
    return true;
}

void SimServer::AttachPty(std::unique_ptr<PtyPair> pty) {
    pty_ = std::move(pty);
    ptyNotifier_ = new QSocketNotifier(pty_->MasterFd(), QSocketNotifier::Read, this);
    connect(ptyNotifier_, &QSocketNotifier::activated, this, &SimServer::ReadPty);
    PrintLine("PTY " + pty_->SlavePath());
}

void SimServer::PowerCycle() {
    for (ClockModel& model : models_) model.PowerCycle();
    PrintLine(Stamp() + " power cycle: working values restored from non-volatile memory");
}

// A batch of datagrams is answered first, all replies sent together, and then logged.
void SimServer::ReadDatagrams() {
    for (std::size_t total = 0; total < kBurst;) {
        const std::vector<UdpSockets::Incoming>& incoming = udp_.Receive(UdpSockets::kBatch);
        if (incoming.empty()) break;
        total += incoming.size();
        batch_.clear();
        for (const UdpSockets::Incoming& in : incoming) {
            batch_.push_back(Plan(models_[in.socket], SimLink::Udp, in.data));
        }
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            for (const ReplyPart& part : batch_[i].parts) {
                if (part.delayMs <= 0) udp_.Queue(incoming[i].socket, incoming[i].peer, part.bytes);
            }
        }
        udp_.Flush();
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            const std::size_t socket = incoming[i].socket;
            const sockaddr_in peer = incoming[i].peer;
            Log(SimLink::Udp, PeerName(peer), incoming[i].data, std::move(batch_[i]),
                [this, socket, peer](const Bytes& b) { udp_.SendTo(socket, peer, b); });
        }
    }
    FlushLines();
}

void SimServer::ReadPty() {
    const Bytes bytes = pty_->ReadAvailable();
    for (const Bytes& frame : framer_.Feed(bytes)) {
        Planned planned = Plan(models_.front(), SimLink::Serial, frame);
        const Send send = [this](const Bytes& b) {
            if (!pty_->Write(b)) LogLine(Stamp() + " pty: the line did not take the reply");
        };
        for (const ReplyPart& part : planned.parts) {
            if (part.delayMs <= 0 && !part.bytes.empty()) send(part.bytes);
        }
        Log(SimLink::Serial, {}, frame, std::move(planned), send);
    }
    FlushLines();
}

SimServer::Planned SimServer::Plan(ClockModel& model, SimLink link, ByteView request) const {
    Planned planned;
    planned.answer = model.Respond(link, request);
    planned.parts = PlanReply(planned.answer.reply, misbehaviour_, link == SimLink::Udp);
    return planned;
}

void SimServer::Log(SimLink link, const std::string& peer, ByteView request, Planned planned,
                    const Send& send) {
    std::string& text = planned.answer.description;
    if (misbehaviour_.silent && !planned.answer.reply.empty()) text += "; silent: no reply";
    PrintExchange("<-", link, peer, request, PasswordBytes(request), text);
    std::vector<ReplyPart>& parts = planned.parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].delayMs <= 0) {
            const ReplyPart& part = parts[i];
            const ByteView shown = ByteView(part.bytes).first(part.bytes.size() - part.padding);
            PrintExchange("->", link, peer, shown, part.hidden, PartText(part, i, parts.size()));
        } else {
            QTimer::singleShot(parts[i].delayMs, this,
                               [=, this, part = std::move(parts[i]), n = parts.size()] {
                                   SendPart(part, i, n, link, peer, send);
                                   FlushLines();
                               });
        }
    }
}

void SimServer::SendPart(const ReplyPart& part, std::size_t index, std::size_t count, SimLink link,
                         const std::string& peer, const Send& send) {
    const ByteView shown = ByteView(part.bytes).first(part.bytes.size() - part.padding);
    PrintExchange("->", link, peer, shown, part.hidden, PartText(part, index, count));
    if (link == SimLink::Udp || !part.bytes.empty()) send(part.bytes);
}

}  // namespace ntpsim
