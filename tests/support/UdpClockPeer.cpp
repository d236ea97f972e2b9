/*
 * Answers UDP datagrams as the simulated clock would, then bends the answer as the test asks. The
 * loop's thread calls OnReadable, which records the datagram, gets the clock's answer, lets
 * Misbehave turn it into a list of sends and queues each on the loop with its delay. The test's
 * thread changes settings and reads the record meanwhile, so both sides take mutex_ around the
 * shared fields. Settings are read when a datagram is handled, so a change does not alter sends
 * already queued.
 */
#include "support/UdpClockPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "ReplyPlan.h"

namespace testsupport {

namespace {

// Takes dotted IPv4 only: inet_pton returns 0 for a host name such as "localhost", which throws
// here.
sockaddr_in MakeAddress(const std::string& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        throw std::invalid_argument("not an IPv4 address: " + address);
    }
    return a;
}

// A UDP socket bound exclusively (no SO_REUSEADDR) to address:port; port 0 takes a free one.
int BindUdp(const std::string& address, std::uint16_t port) {
    // Before the socket is opened, so that a bad address throws with no descriptor left to close.
    const sockaddr_in a = MakeAddress(address, port);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        // Saved first, as close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(),
                                "bind " + address + ":" + std::to_string(port));
    }
    return fd;
}

// The port in host byte order; after a bind to port 0 this is how the system's choice becomes
// known.
std::uint16_t BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

}  // namespace

UdpClockPeer::UdpClockPeer(const std::string& address, std::uint16_t port,
                           const std::string& otherAddress)
    : ClockPeerBase(ntpsim::SimLink::Udp), address_(address), otherAddress_(otherAddress) {
    fd_ = BindUdp(address, port);
    port_ = BoundPort(fd_);
    // The destructor does not run when a constructor throws, so the first socket has to be closed
    // here.
    try {
        otherFd_ = BindUdp(otherAddress, 0);
    } catch (...) {
        ::close(fd_);
        throw;
    }
    // Started last: from here on the callback may run, and it uses both sockets and the settings.
    loop_.Start(fd_, [this] { return OnReadable(); });
}

UdpClockPeer::~UdpClockPeer() {
    // Stopped before the closes, since the loop's callbacks read from and send on these
    // descriptors.
    loop_.Stop();
    ::close(fd_);
    ::close(otherFd_);
}

void UdpClockPeer::SetBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
}

UdpClockPeer::Behaviour UdpClockPeer::GetBehaviour() const {
    std::lock_guard lock(mutex_);
    return behaviour_;
}

void UdpClockPeer::SetShortBy(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    shortBy_ = bytes;
}

void UdpClockPeer::SetLateReplyMs(int ms) {
    std::lock_guard lock(mutex_);
    lateReplyMs_ = ms;
}

void UdpClockPeer::SetOversizedLength(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    oversizedLength_ = bytes;
}

void UdpClockPeer::SetPassword(std::optional<std::string> password) {
    std::lock_guard lock(mutex_);
    // A refused password throws before the accept-any switch is touched. With nullopt the stored
    // password is left alone and only the switch is turned on.
    if (password && !clock_.SetWritePassword(*password)) {
        throw std::invalid_argument("not a password the clock can hold");
    }
    clock_.SetAcceptAnyPassword(!password);
}

std::optional<std::string> UdpClockPeer::Password() const {
    std::lock_guard lock(mutex_);
    if (clock_.AcceptsAnyPassword()) return std::nullopt;
    return clock_.WritePassword();
}

void UdpClockPeer::SetScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

void UdpClockPeer::SetRefusePasswordChange(bool refuse) {
    std::lock_guard lock(mutex_);
    clock_.SetRefusePasswordChange(refuse);
}

std::vector<UdpClockPeer::Datagram> UdpClockPeer::Datagrams() const {
    std::lock_guard lock(mutex_);
    return datagrams_;
}

std::size_t UdpClockPeer::DatagramCount() const {
    std::lock_guard lock(mutex_);
    return datagrams_.size();
}

// Compares n with the list's present length, so after ClearDatagrams the count starts again from
// 0.
bool UdpClockPeer::WaitForDatagrams(std::size_t n, int timeoutMs) const {
    return WaitFor([&] { return datagrams_.size() >= n; }, timeoutMs);
}

void UdpClockPeer::ClearDatagrams() {
    std::lock_guard lock(mutex_);
    datagrams_.clear();
}

bool UdpClockPeer::OnReadable() {
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    Bytes buffer(65536);
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
    // Nothing to read or a failed read: the datagram is skipped and the peer goes on.
    if (n < 0) return true;
    buffer.resize(static_cast<std::size_t>(n));
    {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        std::lock_guard lock(mutex_);
        datagrams_.push_back({text, ntohs(from.sin_port), buffer});
        NotifyReceived();
    }
    // An empty datagram is recorded and counted, but neither the clock nor a script sees it.
    if (buffer.empty()) return true;
    const auto now = detail::PeerLoop::Clock::now();
    for (Send& send : Misbehave(buffer, Answer(buffer))) {
        // The lambda holds its own copy of the sender's address, so a late answer still goes to
        // whoever asked, even if others have written since.
        loop_.At(now + std::chrono::milliseconds(send.delayMs),
                 [fd = send.fd, bytes = std::move(send.bytes), from] {
                     ::sendto(fd, bytes.data(), bytes.size(), 0,
                              reinterpret_cast<const sockaddr*>(&from), sizeof from);
                 });
    }
    return true;
}

// The misbehaviours that the simulator has too go through its reply plan; the others are the
// peer's own.
std::vector<UdpClockPeer::Send> UdpClockPeer::Misbehave(const Bytes& request,
                                                        const Bytes& answer) const {
    std::vector<Send> sends;
    Script script;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock, so SetScript may replace script_ while the copy runs. With no
        // script set, the switch below sends nothing.
        if (behaviour_ == Behaviour::Scripted) script = script_;
    }
    if (script) {
        // Without the lock: the script may ask the peer.
        for (auto& [bytes, delayMs] : script(request, answer)) {
            sends.push_back({fd_, std::move(bytes), delayMs});
        }
        return sends;
    }
    std::lock_guard lock(mutex_);
    const auto plan = [&](const ntpsim::Misbehaviour& misbehaviour, int fd) {
        for (ntpsim::ReplyPart& part : ntpsim::PlanReply(answer, misbehaviour, true)) {
            sends.push_back({fd, std::move(part.bytes), part.delayMs});
        }
    };
    ntpsim::Misbehaviour m;
    switch (behaviour_) {
        case Behaviour::Normal:
            plan(m, fd_);
            break;
        case Behaviour::Silent:
            m.silent = true;
            plan(m, fd_);
            break;
        case Behaviour::ShortReply:
            m.cut = shortBy_;
            plan(m, fd_);
            break;
        case Behaviour::FromOtherAddress:
            plan(m, otherFd_);
            break;
        case Behaviour::Oversized:
            m.oversized = true;
            m.oversizedLength = oversizedLength_;
            m.paddingByte = '0';
            plan(m, fd_);
            break;
        case Behaviour::TwoDatagrams:
            plan(m, fd_);
            plan(m, fd_);
            break;
        case Behaviour::ShortThenFull:
            m.cut = shortBy_;
            plan(m, fd_);
            // A fresh Misbehaviour, as m still carries the cut: with shortBy_ 3, a 107-byte reply
            // goes out as 104 bytes, then 107.
            plan(ntpsim::Misbehaviour(), fd_);
            break;
        case Behaviour::LateReply:
            m.delayMs = lateReplyMs_;
            plan(m, fd_);
            break;
        case Behaviour::EmptyDatagram:
            // Sent even when the clock gives no answer.
            sends.push_back({fd_, Bytes{}, 0});
            break;
        case Behaviour::Scripted:
            break;  // before the lock, above
        case Behaviour::NoStartByte:
            // Without the check, begin() + 1 would run past the end of an empty answer.
            if (!answer.empty()) sends.push_back({fd_, Bytes(answer.begin() + 1, answer.end()), 0});
            break;
    }
    return sends;
}

}  // namespace testsupport
