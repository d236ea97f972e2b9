#pragma once
// The simulator's ties to the operating system: a pseudo-terminal pair that stands in for the
// clock's serial line, signals turned into readable bytes, and the command lines on stdin.

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClockModel.h"

namespace ntpsim {

// A pseudo-terminal pair in raw mode. The simulator reads and writes the master; a program under
// test opens the slave as its serial device. The slave stays open here as well, so that the
// master does not report a hang-up while nobody has the device open.
class PtyPair {
  public:
    // Opens the pair, or gives nothing and the reason in error.
    static std::unique_ptr<PtyPair> Open(std::string& error);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Makes a symbolic link at path to the slave, replacing a symbolic link already there (never
    // another kind of file). When the pair is closed the link is removed again, but only while it
    // is still a symbolic link to this pair's slave: whatever has taken its place stays.
    bool MakeLink(const std::string& path, std::string& error);

    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    // What the master has to read now, up to 64 KiB (it never blocks).
    Bytes ReadAvailable();
    // Writes all bytes; false when the line does not take them.
    bool Write(ByteView bytes);

  private:
    PtyPair() = default;

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string linkPath_;
};

// UDP sockets at one port on one or more local IPv4 addresses, gathered behind one descriptor
// that is readable whenever any of them has a datagram waiting. Plain system calls: the clock
// answers many requests per wake-up without a copy or an allocation per datagram. A socket keeps
// its index for its whole life, also when it moves to another address or is closed.
class UdpSockets {
  public:
    UdpSockets() = default;
    ~UdpSockets();
    UdpSockets(const UdpSockets&) = delete;
    UdpSockets& operator=(const UdpSockets&) = delete;

    // Binds one socket to each address (host byte order), all at port; port 0 lets the system
    // choose one for the first address, and the others take the same. False and the reason in
    // error when any bind fails.
    bool Bind(const std::vector<std::uint32_t>& addresses, std::uint16_t port, std::string& error);
    // One more socket at the port of the others (after Bind); its index, or nothing and the
    // reason in error.
    std::optional<std::size_t> Add(std::uint32_t address, std::string& error);
    // Moves a socket, open or closed, to another address at the same port. Bound at the new
    // address first: when that fails the socket stays where it was, and error says why.
    // Datagrams queued before go out from the old address still (Close).
    bool Move(std::size_t socket, std::uint32_t address, std::string& error);
    // Closes a socket: nothing more is received on it, nor sent but what was queued already,
    // which Flush sends before it lets the old socket go.
    void Close(std::size_t socket);

    int PollFd() const { return epoll_; }
    std::uint16_t Port() const { return port_; }
    std::size_t Count() const { return sockets_.size(); }
    bool IsOpen(std::size_t socket) const { return sockets_[socket].fd >= 0; }
    // The address a socket is bound to (also the last one of a closed socket).
    std::uint32_t Address(std::size_t socket) const { return sockets_[socket].address; }

    // The longest datagram taken in; a longer one is reported with its length but no bytes.
    static constexpr std::size_t kDatagramRoom = 4096;

    // A datagram received: the socket's index, its sender, its length as sent, and its bytes
    // (valid until the next Receive; empty when it was longer than kDatagramRoom).
    struct Incoming {
        std::size_t socket;
        sockaddr_in peer;
        std::size_t length;
        ByteView data;
        bool Oversized() const { return length > kDatagramRoom; }
    };
    // The datagrams waiting now on any socket, at most max (up to kBatch), several per system
    // call. With wait, and a single socket, waits for the first up to kWaitUs microseconds: a
    // clock kept busy answers its next request without going back to the event loop, and
    // without the system call that asks whether anything has come.
    static constexpr std::size_t kBatch = 64;
    static constexpr int kWaitUs = 1000;
    const std::vector<Incoming>& Receive(std::size_t max, bool wait = false);
    // Whether the last Receive found every socket it read drained: then waiting for the next
    // wake-up is cheaper than asking once more.
    bool Drained() const { return drained_; }
    // Queues one datagram from the socket where it is now; its bytes must stay where they are
    // until Flush, which sends all that are queued, several per system call. A datagram the
    // system refuses is dropped.
    void Queue(std::size_t socket, const sockaddr_in& peer, ByteView bytes);
    void Flush();
    // Sends one datagram now; false when the system refused it or the socket is closed.
    bool SendTo(std::size_t socket, const sockaddr_in& peer, ByteView bytes);

  private:
    struct Socket {
        int fd = -1;
        std::uint32_t address = 0;
    };
    // A socket bound to address:port and watched; its descriptor, or -1 and the reason.
    int Open(std::uint32_t address, std::uint16_t port, std::size_t index, std::string& error);

    int epoll_ = -1;
    std::uint16_t port_ = 0;
    bool drained_ = false;
    std::vector<Socket> sockets_;
    std::vector<std::uint8_t> buffers_ = std::vector<std::uint8_t>(kBatch * kDatagramRoom);
    std::vector<Incoming> incoming_;
    struct Outgoing {
        int fd;
        sockaddr_in peer;
        ByteView data;
    };
    std::vector<Outgoing> outgoing_;
    std::vector<int> retired_;  // closed or moved away, with replies still queued
};

// Signals delivered as bytes on a pipe, so that the event loop handles them; the handler itself
// only writes the signal's number.
class SignalPipe {
  public:
    static bool Install(std::initializer_list<int> numbers, std::string& error);
    static int ReadFd();
    // The next signal that arrived, or -1 when none is waiting.
    static int Next();
};

// Whether stdin may be read for operator commands: a pipe, or the terminal while this process
// is in its foreground (reading it from the background would stop the process).
bool StdinTakesCommands();

// Splits what stdin delivers into lines.
class LineReader {
  public:
    // Reads what fd 0 has; false at its end or on an error.
    bool ReadStdin(std::vector<std::string>& lines);

  private:
    std::string pending_;
};

}  // namespace ntpsim
