/*
 * Sends buffers to the configured host through a borrowed UdpTransport and passes arriving
 * datagrams to OnDataReceived. The constructor takes over the transport's onDatagram handler. A
 * received payload is lent rather than copied: CurrentDatagram shows it while OnDataReceived runs
 * and is empty otherwise.
 */
#include "links/UdpLink.h"

#include <algorithm>
#include <cstring>

#include "protocol/Errors.h"
#include "protocol/HostText.h"

namespace links {

UdpLink::UdpLink(UdpTransport& transport) : transport_(transport) {
    transport_.onDatagram = [this](const Datagram& d) { Arrived(d); };
}

void UdpLink::SetLocalPort(std::uint16_t port) {
    localPortTaken_ = !transport_.Rebind(port);
}

std::optional<std::uint32_t> UdpLink::Resolve(const QString& host) {
    // A numeric address needs no lookup; surrounding spaces are ignored for this test only, and
    // Lookup gets the host unchanged.
    if (const auto address = ntp::ParseIpv4(host.simplified().toStdString())) return address;
    return transport_.Lookup(host);
}

void UdpLink::SendBuffer(const std::uint8_t* data, std::size_t count) {
    std::optional<std::uint32_t> address = Resolve(remoteHost_);
    if (!address) {
        bool handled = false;
        if (OnInvalidHost) OnInvalidHost(handled);
        // The handler may have corrected remoteHost_, so it is resolved once more; a second
        // failure throws.
        if (handled) address = Resolve(remoteHost_);
        if (!address) throw ntp::PlatformError("Host Lookup Canceled");
    }
    if (*address == 0) throw ntp::PlatformError("Null Remote Address");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    transport_.Send(*address, remotePort_, bytes);  // a refusal is not reported
    lastSendAddress_ = *address;
    if (OnDataSend) OnDataSend();
}

std::span<const std::uint8_t> UdpLink::CurrentDatagram() const {
    if (!current_) return {};
    return {reinterpret_cast<const std::uint8_t*>(current_->constData()),
            static_cast<std::size_t>(current_->size())};
}

void UdpLink::Arrived(const Datagram& datagram) {
    if (!OnDataReceived) return;
    // The destructor clears current_ even when the handler throws, so the pointer does not outlive
    // the datagram.
    struct Current {
        const QByteArray*& slot;
        ~Current() { slot = nullptr; }
    } current{current_};
    current_ = &datagram.data;
    const QString fromIP = datagram.senderIpv4
                               ? QString::fromStdString(ntp::FormatIpv4(datagram.senderIpv4))
                               : QString();
    OnDataReceived(static_cast<int>(datagram.data.size()), fromIP, datagram.senderPort);
}

}  // namespace links
