#include "links/TracedTransports.h"

#include <span>

#include "links/UdpLink.h"
#include "protocol/FrameTrace.h"
#include "protocol/HostText.h"

namespace links {

namespace {

std::string Line(const char* link, const std::string& peer, ntp::trace::Direction direction,
                 const std::uint8_t* data, std::size_t count) {
    return ntp::trace::FormatFrame(ntp::trace::Now(), link, peer, direction,
                                   std::span<const std::uint8_t>(data, count));
}

std::string Peer(std::uint32_t ipv4, std::uint16_t port) {
    return ntp::FormatIpv4(ipv4) + ':' + std::to_string(port);
}

const std::uint8_t* Bytes(const QByteArray& data) {
    return reinterpret_cast<const std::uint8_t*>(data.constData());
}

}  // namespace

TracedUdpTransport::TracedUdpTransport(std::unique_ptr<UdpTransport> inner, TraceSink sink)
    : inner_(std::move(inner)), sink_(std::move(sink)) {
    inner_->onDatagram = [this](const Datagram& d) {
        sink_(Line("udp", Peer(d.senderIpv4, d.senderPort), ntp::trace::Direction::Received,
                   Bytes(d.data), static_cast<std::size_t>(d.data.size())));
        if (onDatagram) onDatagram(d);
    };
}

bool TracedUdpTransport::Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) {
    sink_(Line("udp", Peer(ipv4, port), ntp::trace::Direction::Sent, Bytes(data),
               static_cast<std::size_t>(data.size())));
    return inner_->Send(ipv4, port, data);
}

TracedSerialTransport::TracedSerialTransport(std::unique_ptr<SerialTransport> inner, TraceSink sink)
    : inner_(std::move(inner)), sink_(std::move(sink)) {
    inner_->onVanished = [this] {
        if (onVanished) onVanished();
    };
}

bool TracedSerialTransport::Open(const QString& name) {
    device_ = name.toStdString();
    return inner_->Open(name);
}

bool TracedSerialTransport::StartWrite(const std::uint8_t* data, std::size_t count) {
    sink_(Line("serial", device_, ntp::trace::Direction::Sent, data, count));
    return inner_->StartWrite(data, count);
}

SerialTransport::ReadResult TracedSerialTransport::Read(std::uint8_t* buffer, std::size_t max,
                                                        int cycleMs) {
    const ReadResult r = inner_->Read(buffer, max, cycleMs);
    if (r.accepted && r.count > 0)
        sink_(Line("serial", device_, ntp::trace::Direction::Received, buffer, r.count));
    return r;
}

Transports Traced(Transports t, TraceSink sink) {
    Transports traced;
    traced.udp = std::make_unique<TracedUdpTransport>(std::move(t.udp), sink);
    traced.serial = std::make_unique<TracedSerialTransport>(std::move(t.serial), std::move(sink));
    return traced;
}

}  // namespace links
