#pragma once
// The simulator's ties to the operating system: a pseudo-terminal pair that stands in for the
// clock's serial line, signals turned into readable bytes, and the command lines on stdin.

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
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

    // Everything the master has to read now (it never blocks).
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
// answers many requests per wake-up without a copy or an allocation per datagram.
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

    int PollFd() const { return epoll_; }
    std::uint16_t Port() const { return port_; }
    std::size_t Count() const { return sockets_.size(); }

    // A datagram received: the socket's index, its sender, its bytes (valid until the next
    // Receive).
    struct Incoming {
        std::size_t socket;
        sockaddr_in peer;
        ByteView data;
    };
    // The datagrams waiting now on any socket, at most max (up to kBatch), several per system
    // call.
    static constexpr std::size_t kBatch = 64;
    const std::vector<Incoming>& Receive(std::size_t max);
    // Queues one datagram; its bytes must stay where they are until Flush, which sends all that
    // are queued, several per system call. A datagram the system refuses is dropped.
    void Queue(std::size_t socket, const sockaddr_in& peer, ByteView bytes);
    void Flush();
    // Sends one datagram now; false when the system refused it.
    bool SendTo(std::size_t socket, const sockaddr_in& peer, ByteView bytes);

  private:
    int epoll_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> sockets_;
    static constexpr std::size_t kDatagramRoom = 4096;
    std::vector<std::uint8_t> buffers_ = std::vector<std::uint8_t>(kBatch * kDatagramRoom);
    std::vector<Incoming> incoming_;
    struct Outgoing {
        std::size_t socket;
        sockaddr_in peer;
        ByteView data;
    };
    std::vector<Outgoing> outgoing_;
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
