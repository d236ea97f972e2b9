#include "support/UdpClockPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace testsupport {

namespace {

constexpr std::uint8_t kStart = 0xA0;
constexpr std::uint8_t kEnd = 0xFF;
constexpr std::size_t kTrailerLength = 10;
constexpr std::size_t kPasswordLength = 8;
constexpr std::size_t kPasswordVerdictIndex = 13;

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
    const sockaddr_in a = MakeAddress(address, port);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(),
                                "bind " + address + ":" + std::to_string(port));
    }
    return fd;
}

std::uint16_t BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

bool IsReadAll(const Bytes& request) {
    return request.size() >= 5 && request[0] == kStart && request[3] == 'A';
}

char Letter(const Bytes& request) {
    return request.size() > 3 ? static_cast<char>(request[3]) : 0;
}

// The bytes after the first end byte: the trailer of a single command frame.
Bytes AfterFirstEnd(const Bytes& request) {
    const auto end = std::find(request.begin(), request.end(), kEnd);
    return end == request.end() ? Bytes{} : Bytes(end + 1, request.end());
}

std::string PasswordField(const std::string& password) {
    std::string field = password.substr(0, kPasswordLength);
    field.resize(kPasswordLength, ' ');
    return field;
}

// The new password of a password change: the 8-byte payload from index 4 without its padding.
std::string NewPassword(const Bytes& request) {
    std::string password;
    for (std::size_t i = 4; i < request.size() && i < 4 + kPasswordLength && request[i] != kEnd;
         ++i) {
        password += static_cast<char>(request[i]);
    }
    password.erase(password.find_last_not_of(' ') + 1);
    return password;
}

Bytes WithoutLast(const Bytes& bytes, std::size_t n) {
    return Bytes(bytes.begin(),
                 bytes.end() - static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

}  // namespace

UdpClockPeer::UdpClockPeer(const std::string& address, std::uint16_t port,
                           const std::string& otherAddress)
    : address_(address), otherAddress_(otherAddress) {
    fd_ = BindUdp(address, port);
    port_ = BoundPort(fd_);
    try {
        otherFd_ = BindUdp(otherAddress, 0);
    } catch (...) {
        ::close(fd_);
        throw;
    }
    loop_.Start(fd_, [this] { return OnReadable(); });
}

UdpClockPeer::~UdpClockPeer() {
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
    password_ = std::move(password);
}

std::optional<std::string> UdpClockPeer::Password() const {
    std::lock_guard lock(mutex_);
    return password_;
}

void UdpClockPeer::SetRefusePasswordChange(bool refuse) {
    std::lock_guard lock(mutex_);
    refusePasswordChange_ = refuse;
}

std::vector<UdpClockPeer::Datagram> UdpClockPeer::Datagrams() const {
    std::lock_guard lock(mutex_);
    return datagrams_;
}

std::size_t UdpClockPeer::DatagramCount() const {
    std::lock_guard lock(mutex_);
    return datagrams_.size();
}

bool UdpClockPeer::WaitForDatagrams(std::size_t n, int timeoutMs) const {
    return WaitFor([&] { return datagrams_.size() >= n; }, timeoutMs);
}

void UdpClockPeer::ClearDatagrams() {
    std::lock_guard lock(mutex_);
    datagrams_.clear();
}

bool UdpClockPeer::OnReadable() {
    Bytes buffer(65536);
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) return true;
    buffer.resize(static_cast<std::size_t>(n));
    {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        std::lock_guard lock(mutex_);
        datagrams_.push_back({text, ntohs(from.sin_port), buffer});
        NotifyReceived();
    }
    if (buffer.empty()) return true;
    const auto now = detail::PeerLoop::Clock::now();
    for (Send& send : Misbehave(Answer(buffer))) {
        loop_.At(now + std::chrono::milliseconds(send.delayMs),
                 [fd = send.fd, bytes = std::move(send.bytes), from] {
                     ::sendto(fd, bytes.data(), bytes.size(), 0,
                              reinterpret_cast<const sockaddr*>(&from), sizeof from);
                 });
    }
    return true;
}

Bytes UdpClockPeer::Answer(const Bytes& request) {
    if (std::optional<Bytes> custom = CallCustomAnswer(request)) return *custom;
    std::lock_guard lock(mutex_);
    return ClockAnswerLocked(request);
}

Bytes UdpClockPeer::ClockAnswerLocked(const Bytes& request) {
    if (IsReadAll(request)) return ReadAllReplyLocked(&BuildLanReadAllReply);
    Bytes echo = request;
    echo[0] = kStart;
    if (!PasswordAcceptedLocked(request)) {
        if (echo.size() >= kTrailerLength) echo[echo.size() - kTrailerLength] = 'E';
        return echo;
    }
    switch (Letter(request)) {
        case 'R':
            ResetNetworkLocked();
            return BuildLanDefaultsReply(ParamsLocked(), AfterFirstEnd(request));
        case 'P':
            if (!refusePasswordChange_) password_ = NewPassword(request);
            if (echo.size() > kPasswordVerdictIndex) {
                echo[kPasswordVerdictIndex] = refusePasswordChange_ ? 'E' : 'V';
            }
            return echo;
        default:
            ApplyWritesLocked(request);
            return echo;
    }
}

bool UdpClockPeer::PasswordAcceptedLocked(const Bytes& request) const {
    if (!password_) return true;
    const std::size_t n = request.size();
    if (n < kTrailerLength || request[n - kTrailerLength] != 'V' || request[n - 1] != kEnd) {
        return false;
    }
    const std::string field(request.end() - 1 - kPasswordLength, request.end() - 1);
    return field == PasswordField(*password_);
}

std::vector<UdpClockPeer::Send> UdpClockPeer::Misbehave(const Bytes& answer) const {
    std::lock_guard lock(mutex_);
    switch (behaviour_) {
        case Behaviour::Normal:
            return {{fd_, answer, 0}};
        case Behaviour::Silent:
            return {};
        case Behaviour::ShortReply:
            return {{fd_, WithoutLast(answer, shortBy_), 0}};
        case Behaviour::FromOtherAddress:
            return {{otherFd_, answer, 0}};
        case Behaviour::Oversized: {
            Bytes big = answer;
            big.resize(oversizedLength_, '0');
            return {{fd_, big, 0}};
        }
        case Behaviour::TwoDatagrams:
            return {{fd_, answer, 0}, {fd_, answer, 0}};
        case Behaviour::ShortThenFull:
            return {{fd_, WithoutLast(answer, shortBy_), 0}, {fd_, answer, 0}};
        case Behaviour::LateReply:
            return {{fd_, answer, lateReplyMs_}};
        case Behaviour::EmptyDatagram:
            return {{fd_, Bytes{}, 0}};
        case Behaviour::NoStartByte:
            return {{fd_, answer.empty() ? answer : Bytes(answer.begin() + 1, answer.end()), 0}};
    }
    return {};
}

}  // namespace testsupport
