/*
 * Ties the simulator to Linux: a raw pseudo-terminal, batched UDP sockets behind one epoll
 * descriptor, signals passed on through a pipe, and stdin cut into lines. For UDP, Bind has to
 * come first, because it creates the epoll descriptor and settles the port that Add and Move
 * reuse. After that a round runs through Receive, Queue for the answers, and Flush. A socket's
 * position in sockets_ is also its epoll tag, which leads Receive from a ready event back to the
 * socket. Queued datagrams hold descriptors, so one that is closed while datagrams wait stays in
 * retired_ until Flush has sent them.
 */
#include "PosixSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "protocol/HostText.h"

namespace ntpsim {

namespace {

// Reads errno, so it has to run before any other call that may change it; the error paths below
// build their text before they close anything.
std::string Reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Close-on-exec keeps the descriptor out of programs started by this process. O_NONBLOCK is added
// to the flags just read, so that the other status flags survive.
bool SetFlags(int fd, bool nonBlocking) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) return false;
    return !nonBlocking || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Global because a signal handler is given nothing but the signal's number. Index 0 is the reading
// end, index 1 the writing end.
int signalPipe[2] = {-1, -1};

// May interrupt the program between a failing call and its look at errno, hence the save and
// restore. write is among the few calls allowed in a handler, and the non-blocking pipe keeps it
// from hanging here when the pipe is full.
void OnSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

// The pair owns its descriptors from the first moment, so each early return closes through the
// destructor whatever was opened by then.
std::unique_ptr<PtyPair> PtyPair::Open(std::string& error) {
    std::unique_ptr<PtyPair> pair(new PtyPair);
    if (openpty(&pair->master_, &pair->slave_, nullptr, nullptr, nullptr) != 0) {
        error = Reason("openpty");
        return nullptr;
    }
    termios raw{};
    if (tcgetattr(pair->master_, &raw) != 0) {
        error = Reason("tcgetattr");
        return nullptr;
    }
    // Raw mode switches off echo, line editing and the translation of line ends, which would
    // otherwise alter the binary frames on their way through.
    cfmakeraw(&raw);
    char name[PATH_MAX];
    // Only the master becomes non-blocking: ReadAvailable relies on a read that returns at once
    // when nothing is left.
    if (tcsetattr(pair->master_, TCSANOW, &raw) != 0 ||
        ttyname_r(pair->slave_, name, sizeof name) != 0 || !SetFlags(pair->master_, true) ||
        !SetFlags(pair->slave_, false)) {
        error = Reason("pseudo-terminal set-up");
        return nullptr;
    }
    pair->slavePath_ = name;
    return pair;
}

PtyPair::~PtyPair() {
    if (!linkPath_.empty()) {
        struct stat st {};
        char target[PATH_MAX];
        // lstat looks at the link itself rather than at the device behind it. readlink puts no
        // zero at the end of target, so the comparison builds its text from the length n.
        const ssize_t n = lstat(linkPath_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                              ? readlink(linkPath_.c_str(), target, sizeof target)
                              : -1;
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath_) {
            unlink(linkPath_.c_str());
        }
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

bool PtyPair::MakeLink(const std::string& path, std::string& error) {
    struct stat st {};
    // lstat also finds a link whose target is gone, such as one left behind by an earlier run;
    // symlink would fail if that were still in place.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = path + ": exists and is not a symbolic link";
            return false;
        }
        unlink(path.c_str());
    }
    if (symlink(slavePath_.c_str(), path.c_str()) != 0) {
        error = Reason(path.c_str());
        return false;
    }
    // Remembered only after success, so the destructor never looks at a path where no link was
    // made.
    linkPath_ = path;
    return true;
}

Bytes PtyPair::ReadAvailable() {
    // At most this much per call, so that a writer that never pauses does not keep the event
    // loop from its other work.
    constexpr std::size_t kMostPerCall = 1 << 16;
    Bytes bytes;
    std::uint8_t chunk[4096];
    ssize_t n;
    // Ends at the first read that brings nothing, which on the empty non-blocking master is an
    // error return. Whatever lies beyond the limit stays in the terminal's buffer for the next
    // call.
    while (bytes.size() < kMostPerCall && (n = read(master_, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

// Goes on after a short write: of 10 bytes with 6 taken, the next call offers the 4 from offset 6.
// A full line ends the loop with false, and by then the first part of the bytes may already be
// out.
bool PtyPair::Write(ByteView bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

UdpSockets::~UdpSockets() {
    for (const Socket& s : sockets_) {
        if (s.fd >= 0) close(s.fd);
    }
    // Close sets the entry in sockets_ to -1 when it moves a descriptor to retired_, so no
    // descriptor is closed twice here.
    for (const int fd : retired_) close(fd);
    if (epoll_ >= 0) close(epoll_);
}

int UdpSockets::Open(std::uint32_t address, std::uint16_t port, std::size_t index,
                     std::string& error) {
    // A blocking socket, read and written with MSG_DONTWAIT except for Receive's short wait.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = Reason("socket");
        return -1;
    }
    // Limits the wait of a blocking receive; calls made with MSG_DONTWAIT are not affected by it.
    const timeval wait{0, kWaitUs};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = Reason(ntp::FormatHostPort(address, port).c_str());
        close(s);
        return -1;
    }
    // Level-triggered, as EPOLLET is not set: a socket with datagrams left unread is reported
    // again by the next epoll_wait. The index given here must be the entry of sockets_ where the
    // caller then stores the descriptor.
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = index;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, s, &event) != 0) {
        error = Reason("epoll_ctl");
        close(s);
        return -1;
    }
    return s;
}

bool UdpSockets::Bind(const std::vector<std::uint32_t>& addresses, std::uint16_t port,
                      std::string& error) {
    if (epoll_ < 0 && (epoll_ = epoll_create1(EPOLL_CLOEXEC)) < 0) {
        error = Reason("epoll_create1");
        return false;
    }
    // A socket for each address: many addresses need more descriptors than the usual soft limit
    // of 1024, up to the hard limit.
    rlimit files{};
    // The 64 leaves room for descriptors other than these sockets. With 2000 addresses and none
    // bound yet, wanted is 2064: a hard limit of 4096 lets the soft limit rise to 2064, while a
    // hard limit of 1024 holds it at 1024.
    const rlim_t wanted = sockets_.size() + addresses.size() + 64;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
        files.rlim_cur = std::min(wanted, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    for (const std::uint32_t address : addresses) {
        const int s = Open(address, port, sockets_.size(), error);
        if (s < 0) return false;
        sockets_.push_back({s, address});
        // Overwrites port with the number the system chose, so this branch runs for the first
        // address only and the later ones ask for that same port.
        if (port == 0) {
            sockaddr_in local{};
            socklen_t length = sizeof local;
            getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
            port = ntohs(local.sin_port);
        }
    }
    port_ = port;
    return true;
}

std::optional<std::size_t> UdpSockets::Add(std::uint32_t address, std::string& error) {
    if (epoll_ < 0) {
        error = "no socket bound yet";
        return std::nullopt;
    }
    const int s = Open(address, port_, sockets_.size(), error);
    if (s < 0) return std::nullopt;
    sockets_.push_back({s, address});
    // Entries are never removed from sockets_, so this index stays valid.
    return sockets_.size() - 1;
}

// The old and the new socket exist side by side until Close, which is why a failed bind costs
// nothing. It also means that moving an open socket to the address it already has fails, as that
// address and port are still taken.
bool UdpSockets::Move(std::size_t socket, std::uint32_t address, std::string& error) {
    const int s = Open(address, port_, socket, error);
    if (s < 0) return false;
    Close(socket);
    sockets_[socket] = {s, address};
    return true;
}

void UdpSockets::Close(std::size_t socket) {
    Socket& s = sockets_[socket];
    if (s.fd < 0) return;
    // Needed although the descriptor is about to be closed: a retired one stays open until Flush
    // and would go on waking the event loop.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, s.fd, nullptr);
    // Replies queued on it still go out from it (Flush closes it then).
    if (outgoing_.empty()) {
        close(s.fd);
    } else {
        // Closing at once would free the descriptor's number for the next socket opened, and the
        // queued datagrams would then leave from the wrong address. It is enough that anything is
        // queued, even from another socket; the close then merely comes later.
        retired_.push_back(s.fd);
    }
    s.fd = -1;
}

const std::vector<UdpSockets::Incoming>& UdpSockets::Receive(std::size_t max, bool wait) {
    incoming_.clear();
    drained_ = true;
    // Blocking on one of several sockets would leave the others unanswered, so wait counts only
    // for a single socket.
    wait = wait && sockets_.size() == 1;
    // The arrays below and buffers_ have room for kBatch datagrams and no more.
    max = std::min(max, kBatch);
    epoll_event events[kBatch];
    // One socket needs no question which one is ready: a system call less per wake-up.
    int ready = 1;
    if (sockets_.size() == 1) {
        events[0].data.u64 = 0;
    } else {
        ready = epoll_wait(epoll_, events, static_cast<int>(max), 0);
    }
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    sockaddr_in peers[kBatch];
    int e = 0;
    for (; e < ready && incoming_.size() < max; ++e) {
        const std::size_t index = events[e].data.u64;
        // The single-socket shortcut above assumes that socket 0 is ready, even when it has been
        // closed.
        if (sockets_[index].fd < 0) continue;
        const std::size_t room = max - incoming_.size();
        for (std::size_t k = 0; k < room; ++k) {
            // Slots follow on from the datagrams already taken in this call, because their views
            // point into buffers_. If the first socket gave 10 of 64, the second fills slots 10 to
            // 63.
            const std::size_t slot = incoming_.size() + k;
            vectors[k] = {buffers_.data() + slot * kDatagramRoom, kDatagramRoom};
            messages[k] = {};
            messages[k].msg_hdr.msg_name = &peers[k];
            messages[k].msg_hdr.msg_namelen = sizeof peers[k];
            messages[k].msg_hdr.msg_iov = &vectors[k];
            messages[k].msg_hdr.msg_iovlen = 1;
        }
        // MSG_TRUNC: each length as sent, also of a datagram longer than its room.
        const int n = recvmmsg(sockets_[index].fd, messages, static_cast<unsigned>(room),
                               (wait ? MSG_WAITFORONE : MSG_DONTWAIT) | MSG_TRUNC, nullptr);
        // A completely filled request says nothing about what is still waiting, so the socket does
        // not count as drained.
        if (n == static_cast<int>(room)) drained_ = false;
        for (int k = 0; k < n; ++k) {
            const auto* data = static_cast<const std::uint8_t*>(vectors[k].iov_base);
            const bool cut = (messages[k].msg_hdr.msg_flags & MSG_TRUNC) != 0 ||
                             messages[k].msg_len > kDatagramRoom;
            // At least kDatagramRoom + 1 for a cut datagram, so that Oversized holds for it: 5000
            // bytes are reported as 5000, and a reported length of just 4096 with the cut flag set
            // becomes 4097.
            const std::size_t length =
                cut ? std::max<std::size_t>(messages[k].msg_len, kDatagramRoom + 1)
                    : messages[k].msg_len;
            incoming_.push_back({index, peers[k], length, ByteView(data, cut ? 0 : length)});
        }
    }
    // Either the batch was full before each ready socket had its turn, or epoll_wait filled its
    // list and may have left out others.
    if (e < ready || ready == static_cast<int>(max)) drained_ = false;
    return incoming_;
}

void UdpSockets::Queue(std::size_t socket, const sockaddr_in& peer, ByteView bytes) {
    // Stores the descriptor rather than the index, so that a later Move does not change the
    // address this datagram leaves from.
    if (sockets_[socket].fd >= 0) outgoing_.push_back({sockets_[socket].fd, peer, bytes});
}

void UdpSockets::Flush() {
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    for (std::size_t from = 0; from < outgoing_.size();) {
        // A run of datagrams from one socket, one system call.
        std::size_t n = 0;
        const int fd = outgoing_[from].fd;
        // Only neighbours in the queue are joined, which keeps the order: descriptors 5, 5, 7, 5
        // make three runs, the first sent by sendmmsg and the other two by sendto.
        while (from + n < outgoing_.size() && n < kBatch && outgoing_[from + n].fd == fd) {
            Outgoing& out = outgoing_[from + n];
            // iovec has no const form; sending only reads the bytes.
            vectors[n] = {const_cast<std::uint8_t*>(out.data.data()), out.data.size()};
            messages[n] = {};
            messages[n].msg_hdr.msg_name = &out.peer;
            messages[n].msg_hdr.msg_namelen = sizeof out.peer;
            messages[n].msg_hdr.msg_iov = &vectors[n];
            messages[n].msg_hdr.msg_iovlen = 1;
            ++n;
        }
        // A single datagram by sendto: sendmmsg offers the scheduler a switch after each
        // datagram, and the peer just woken by the reply would take the processor there and then.
        if (n == 1) {
            const Outgoing& out = outgoing_[from];
            sendto(fd, out.data.data(), out.data.size(), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&out.peer), sizeof out.peer);
            from += n;
            continue;
        }
        // sendmmsg may stop early. With n = 5, a first call that sends 2 and a second that fails
        // make sent 3: the third datagram is dropped and the last two are still tried.
        for (std::size_t sent = 0; sent < n;) {
            const int done =
                sendmmsg(fd, messages + sent, static_cast<unsigned>(n - sent), MSG_DONTWAIT);
            if (done < 0 && errno == EINTR) continue;
            // A refused datagram is dropped, as a full link would drop it.
            sent += done > 0 ? static_cast<std::size_t>(done) : 1;
        }
        from += n;
    }
    outgoing_.clear();
    // Only now is no queued datagram left that refers to these descriptors.
    for (const int fd : retired_) close(fd);
    retired_.clear();
}

// Goes out at once, ahead of anything still waiting in the queue.
bool UdpSockets::SendTo(std::size_t socket, const sockaddr_in& peer, ByteView bytes) {
    const int fd = sockets_[socket].fd;
    return fd >= 0 && sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(&peer),
                             sizeof peer) == static_cast<ssize_t>(bytes.size());
}

bool SignalPipe::Install(std::initializer_list<int> numbers, std::string& error) {
    // The pipe has to exist before the first handler is installed, since OnSignal writes to it
    // straight away.
    if (pipe(signalPipe) != 0 || !SetFlags(signalPipe[0], true) || !SetFlags(signalPipe[1], true)) {
        error = Reason("signal pipe");
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that can be restarted, such as a blocking read, carry on after the handler
    // instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : numbers) {
        if (sigaction(signal, &action, nullptr) != 0) {
            error = Reason("sigaction");
            return false;
        }
    }
    return true;
}

int SignalPipe::ReadFd() {
    return signalPipe[0];
}

int SignalPipe::Next() {
    unsigned char byte = 0;
    // Takes one signal per call, so a caller empties the pipe by calling until -1. The byte is
    // unsigned and cannot be mistaken for that -1.
    return read(signalPipe[0], &byte, 1) == 1 ? byte : -1;
}

bool StdinTakesCommands() {
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0) return false;
    if (S_ISFIFO(st.st_mode)) return true;
    // Regular files and the null device fail isatty and so give false.
    return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Does a single read per call, so it blocks only if stdin had nothing to begin with. An unfinished
// line waits in pending_: "ab" and then "c\r\nd" gives the line "abc" and keeps "d".
bool LineReader::ReadStdin(std::vector<std::string>& lines) {
    char chunk[256];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    // An interrupted or empty read is not the end of the input, so the caller should keep reading.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pending_.erase(0, end + 1);
    }
    return true;
}

}  // namespace ntpsim
