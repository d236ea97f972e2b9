/*
 * Wraps a UDP and a serial transport so that frames passing through are also written to a trace
 * sink as text. Secrets to be handed to the formatter come from the caller's source or, without
 * one, from the frames sent so far, which LearnedSecrets collects. Each wrapper owns its inner
 * transport, forwards calls to it and passes its events on to its own callbacks.
 */
#include "links/TracedTransports.h"

#include <algorithm>
#include <span>

#include "links/UdpLink.h"
#include "platform/Wipe.h"
#include "protocol/FrameTrace.h"
#include "protocol/HostText.h"

namespace links {

namespace {

std::string Line(const char* link, const std::string& peer, ntp::trace::Direction direction,
                 const std::uint8_t* data, std::size_t count,
                 const std::vector<std::string_view>& secrets) {
    return ntp::trace::FormatFrame(ntp::trace::Now(), link, peer, direction,
                                   std::span<const std::uint8_t>(data, count), secrets);
}

std::string Peer(std::uint32_t ipv4, std::uint16_t port) {
    return ntp::FormatHostPort(ipv4, port);
}

const std::uint8_t* Bytes(const QByteArray& data) {
    return reinterpret_cast<const std::uint8_t*>(data.constData());
}

// A caller's source replaces the learned secrets altogether. The result holds views, not copies,
// so the strings behind them must live until the line is formatted.
std::vector<std::string_view> Secrets(const SecretSource& source, const LearnedSecrets& learned) {
    return source ? source() : learned.Held();
}

}  // namespace

LearnedSecrets::~LearnedSecrets() {
    for (std::string& s : secrets_) platform::Wipe(s.data(), s.size());
}

// Keeps one copy of each distinct secret in the frame: sending the same password twice leaves one
// entry, and the temporary copy is wiped both times.
void LearnedSecrets::Learn(const std::uint8_t* frame, std::size_t count) {
    for (std::string& s : ntp::trace::SecretsOf(std::span<const std::uint8_t>(frame, count))) {
        bool known = false;
        for (const std::string& k : secrets_) known = known || k == s;
        if (!known) {
            if (secrets_.size() == secrets_.capacity()) {
                // Grown by hand: a reallocation would leave the old strings' bytes behind.
                std::vector<std::string> grown;
                // Capacity goes from 0 to at least 4, then at least doubles, so push_back below
                // always finds room and never reallocates by itself.
                grown.reserve(std::max<std::size_t>(4, 2 * secrets_.capacity()));
                for (const std::string& k : secrets_) grown.push_back(k);
                // The old strings are wiped only after all are copied, and before the swap hands
                // them to grown to be freed.
                for (std::string& k : secrets_) platform::Wipe(k.data(), k.size());
                secrets_.swap(grown);
            }
            secrets_.push_back(s);
        }
        platform::Wipe(s.data(), s.size());
    }
}

// The views point into secrets_, so a later Learn that grows the list makes them invalid; fetch
// them anew for each line.
std::vector<std::string_view> LearnedSecrets::Held() const {
    return {secrets_.begin(), secrets_.end()};
}

TracedUdpTransport::TracedUdpTransport(std::unique_ptr<UdpTransport> inner, TraceSink sink,
                                       SecretSource secrets)
    : inner_(std::move(inner)),
      sink_(std::move(sink)),
      secrets_(std::move(secrets)),
      learned_(std::make_shared<LearnedSecrets>()) {
    // The line is traced before the handler runs, so that a reply sent from inside the handler
    // appears after the datagram it answers. The outer onDatagram is looked up on each arrival and
    // may be set after construction.
    inner_->onDatagram = [this](const Datagram& d) {
        sink_(Line(Peer(d.senderIpv4, d.senderPort), false, d.data));
        if (onDatagram) onDatagram(d);
    };
}

std::string TracedUdpTransport::Line(const std::string& peer, bool sent, const QByteArray& data) {
    return links::Line(
        "udp", peer, sent ? ntp::trace::Direction::Sent : ntp::trace::Direction::Received,
        Bytes(data), static_cast<std::size_t>(data.size()), Secrets(secrets_, *learned_));
}

bool TracedUdpTransport::Send(std::uint32_t ipv4, std::uint16_t port, const QByteArray& data) {
    // Learning comes before formatting, so the first frame to carry a password is already
    // formatted with it in the list.
    if (!secrets_) learned_->Learn(Bytes(data), static_cast<std::size_t>(data.size()));
    // Traced before the attempt, so the line appears whether or not the send succeeds.
    sink_(Line(Peer(ipv4, port), true, data));
    return inner_->Send(ipv4, port, data);
}

TracedSerialTransport::TracedSerialTransport(std::unique_ptr<SerialTransport> inner, TraceSink sink,
                                             SecretSource secrets)
    : inner_(std::move(inner)),
      sink_(std::move(sink)),
      secrets_(std::move(secrets)),
      learned_(std::make_shared<LearnedSecrets>()) {
    inner_->onVanished = [this] {
        if (onVanished) onVanished();
    };
}

std::string TracedSerialTransport::Line(bool sent, const std::uint8_t* data, std::size_t count) {
    return links::Line("serial", device_,
                       sent ? ntp::trace::Direction::Sent : ntp::trace::Direction::Received, data,
                       count, Secrets(secrets_, *learned_));
}

bool TracedSerialTransport::Open(const QString& name) {
    // Kept as the peer name for later trace lines, and set even when the open fails.
    device_ = name.toStdString();
    return inner_->Open(name);
}

bool TracedSerialTransport::StartWrite(const std::uint8_t* data, std::size_t count) {
    if (!secrets_) learned_->Learn(data, count);
    // Traced once the line has taken the frame or refused it (a device gone): a frame that did
    // not go out says so.
    const bool accepted = inner_->StartWrite(data, count);
    sink_(Line(true, data, count) + (accepted ? "" : " (not sent)"));
    return accepted;
}

SerialTransport::ReadResult TracedSerialTransport::Read(std::uint8_t* buffer, std::size_t max,
                                                        int cycleMs) {
    const ReadResult r = inner_->Read(buffer, max, cycleMs);
    // Reads that return no bytes leave no line, so idle polling does not fill the trace. One line
    // stands for one Read, so a reply collected over two reads gives two lines.
    if (r.accepted && r.count > 0) sink_(Line(false, buffer, r.count));
    return r;
}

// Both transports must be present, since each wrapper's constructor sets a callback on its inner
// one. The sink is copied into the UDP wrapper first and moved into the serial one last; the order
// matters.
Transports Traced(Transports t, TraceSink sink) {
    Transports traced;
    auto udp = std::make_unique<TracedUdpTransport>(std::move(t.udp), sink);
    auto serial = std::make_unique<TracedSerialTransport>(std::move(t.serial), std::move(sink));
    // One memory of the passwords seen for both links: the window may change links.
    serial->ShareLearned(*udp);
    traced.udp = std::move(udp);
    traced.serial = std::move(serial);
    return traced;
}

}  // namespace links
