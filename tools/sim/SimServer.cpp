#include "SimServer.h"

#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QTime>
#include <QTimer>
#include <QUdpSocket>
#include <cstdio>

namespace ntpsim {

namespace {

std::string Stamp() {
    return QTime::currentTime().toString("hh:mm:ss.zzz").toStdString();
}

const char* LinkName(SimLink link) {
    return link == SimLink::Udp ? "udp" : "pty";
}

std::string PeerName(const QHostAddress& address, quint16 port) {
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? '[' + address.toString() + ']'
                             : address.toString();
    return (host + ':' + QString::number(port)).toStdString();
}

// "<time> <- udp 127.0.0.1:40000 [A0 30 30 41 FF] read-all"; the peer only for UDP.
void PrintExchange(const char* direction, SimLink link, const std::string& peer, ByteView bytes,
                   const std::vector<bool>& hidden, const std::string& text) {
    std::string line = Stamp() + ' ' + direction + ' ' + LinkName(link);
    if (!peer.empty()) line += ' ' + peer;
    PrintLine(line + " [" + FormatHex(bytes, hidden) + "] " + text);
}

std::string PartText(const ReplyPart& part, std::size_t index, std::size_t count) {
    std::string text = "reply " + std::to_string(part.bytes.size()) + " bytes";
    if (count > 1) text += ", part " + std::to_string(index + 1) + " of " + std::to_string(count);
    if (part.padding > 0) text += ", ending in " + std::to_string(part.padding) + " zero bytes";
    if (part.delayMs > 0) text += ", after " + std::to_string(part.delayMs) + " ms";
    return text;
}

}  // namespace

void PrintLine(const std::string& line) {
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

SimServer::SimServer(ClockModel& model, const Misbehaviour& misbehaviour)
    : model_(model), misbehaviour_(misbehaviour) {}

SimServer::~SimServer() = default;

bool SimServer::ListenUdp(const QHostAddress& address, quint16 port, QString& error) {
    udp_ = new QUdpSocket(this);
    if (!udp_->bind(address, port, QAbstractSocket::DontShareAddress)) {
        error = udp_->errorString();
        return false;
    }
    connect(udp_, &QUdpSocket::readyRead, this, &SimServer::ReadDatagrams);
    PrintLine("UDP " + PeerName(udp_->localAddress(), udp_->localPort()));
    return true;
}

void SimServer::AttachPty(std::unique_ptr<PtyPair> pty) {
    pty_ = std::move(pty);
    ptyNotifier_ = new QSocketNotifier(pty_->MasterFd(), QSocketNotifier::Read, this);
    connect(ptyNotifier_, &QSocketNotifier::activated, this, &SimServer::ReadPty);
    PrintLine("PTY " + pty_->SlavePath());
}

void SimServer::PowerCycle() {
    model_.PowerCycle();
    PrintLine(Stamp() + " power cycle: working values restored from non-volatile memory");
}

void SimServer::ReadDatagrams() {
    while (udp_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udp_->receiveDatagram();
        const QHostAddress sender = datagram.senderAddress();
        const quint16 port = static_cast<quint16>(datagram.senderPort());
        const QByteArray data = datagram.data();
        const ByteView request(reinterpret_cast<const std::uint8_t*>(data.constData()),
                               static_cast<std::size_t>(data.size()));
        Handle(SimLink::Udp, PeerName(sender, port), request, [this, sender, port](const Bytes& b) {
            udp_->writeDatagram(reinterpret_cast<const char*>(b.data()),
                                static_cast<qint64>(b.size()), sender, port);
        });
    }
}

void SimServer::ReadPty() {
    const Bytes bytes = pty_->ReadAvailable();
    for (const Bytes& frame : framer_.Feed(bytes)) {
        Handle(SimLink::Serial, {}, frame, [this](const Bytes& b) {
            if (!pty_->Write(b)) PrintLine(Stamp() + " pty: the line did not take the reply");
        });
    }
}

void SimServer::Handle(SimLink link, const std::string& peer, ByteView request, const Send& send) {
    const Answer answer = model_.Respond(link, request);
    std::string text = answer.description;
    if (misbehaviour_.silent && !answer.reply.empty()) text += "; silent: no reply";
    PrintExchange("<-", link, peer, request, PasswordBytes(request), text);
    const std::vector<ReplyPart> parts =
        PlanReply(answer.reply, misbehaviour_, link == SimLink::Udp);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].delayMs <= 0) {
            SendPart(parts[i], i, parts.size(), link, peer, send);
        } else {
            QTimer::singleShot(parts[i].delayMs, this,
                               [=, this, part = parts[i], n = parts.size()] {
                                   SendPart(part, i, n, link, peer, send);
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
