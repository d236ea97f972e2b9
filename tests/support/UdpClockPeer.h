#pragma once
// A clock on the loopback network for tests: a UDP socket on an address and port the test
// chooses, answered from a thread of its own, so that it answers whatever the test's thread does.
//
// The simulated clock (ClockModel, UDP link) answers, to the sender's address and port as the
// datagram came from:
// - read-all request (A0 30 30 41 FF): the read-all reply, 107 bytes (BuildLanReadAllReply of
//   Params(), or the reply given to SetReadAllReply);
// - with a write password set, any other command whose trailer (the last 10 bytes: 'V', the
//   8-byte password field, FF) does not carry that password: the datagram echoed with A0 as its
//   first byte and 'E' at index length - 10; nothing is taken; a datagram without a trailer is
//   not answered;
// - set defaults ('R' at index 3): G M C S go back to their initial values, and the answer is
//   A0 30 30, the records G M C S each followed by FF, then the request's trailer (69 bytes);
// - password change ('P' at index 3): the echo, and the new password is taken; with
//   SetRefusePasswordChange(true), 'E' at index 13 and nothing is taken;
// - a single save or the combined write-all frame: the datagram echoed with A0 as its first
//   byte; the values in it are taken into Params() where the clock understands them;
// - anything else (no command the clock knows): no answer.
// Then the chosen misbehaviour acts on the answer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ClockPeerBase.h"

namespace testsupport {

class UdpClockPeer : public ClockPeerBase {
  public:
    enum class Behaviour {
        Normal,            // the answer
        Silent,            // no answer
        ShortReply,        // the answer without its last ShortBy bytes
        FromOtherAddress,  // the answer, sent from a socket on the other address
        Oversized,         // the answer filled up with '0' to OversizedLength bytes (1024)
        TwoDatagrams,      // the answer, twice
        ShortThenFull,     // the answer without its last ShortBy bytes, then the answer
        LateReply,         // the answer, LateReplyMs (700 ms) after the request
        EmptyDatagram,     // a datagram of no bytes
        NoStartByte,       // the answer without its first byte (the start byte A0)
        Scripted,          // the datagrams the script makes of the request and the answer
    };
    // Scripted: each datagram to send, with its delay after the request in milliseconds (an
    // empty answer: the clock gives none). Runs on the peer's thread, without the peer's lock.
    using Script = std::function<std::vector<std::pair<Bytes, int>>(const Bytes& request,
                                                                    const Bytes& answer)>;
    void SetScript(Script script);

    struct Datagram {
        std::string address;  // sender, dotted IPv4
        std::uint16_t port;
        Bytes bytes;
    };

    // Binds address:port (port 0: one the system picks) without address sharing, and a second
    // socket on otherAddress for FromOtherAddress. Throws std::system_error when a bind fails.
    explicit UdpClockPeer(const std::string& address = "127.0.0.1", std::uint16_t port = 0,
                          const std::string& otherAddress = "127.0.0.2");
    ~UdpClockPeer();
    UdpClockPeer(const UdpClockPeer&) = delete;
    UdpClockPeer& operator=(const UdpClockPeer&) = delete;

    std::string Address() const { return address_; }
    std::uint16_t Port() const { return port_; }
    std::string OtherAddress() const { return otherAddress_; }

    // Misbehaviour and its settings; may change while the peer runs.
    void SetBehaviour(Behaviour behaviour);
    Behaviour GetBehaviour() const;
    void SetShortBy(std::size_t bytes);
    void SetLateReplyMs(int ms);
    void SetOversizedLength(std::size_t bytes);

    // The write password; nullopt (the start): every password is accepted, and a command
    // without a trailer as well, until a password change is taken. Throws std::invalid_argument
    // for a password the clock cannot hold (more than 8 characters, or one outside 0x21..0x7E).
    void SetPassword(std::optional<std::string> password);
    std::optional<std::string> Password() const;
    void SetRefusePasswordChange(bool refuse);

    // Every datagram received, in order, with its sender.
    std::vector<Datagram> Datagrams() const;
    std::size_t DatagramCount() const;
    // Blocks the calling thread until n datagrams have come in all, or timeoutMs pass. A Qt test
    // whose program must run its event loop meanwhile polls DatagramCount() with WaitUntil.
    bool WaitForDatagrams(std::size_t n, int timeoutMs = 3000) const;
    void ClearDatagrams();

  private:
    struct Send {
        int fd;
        Bytes bytes;
        int delayMs;
    };

    bool OnReadable();
    std::vector<Send> Misbehave(const Bytes& request, const Bytes& answer) const;

    int fd_ = -1;
    int otherFd_ = -1;
    std::string address_;
    std::uint16_t port_ = 0;
    std::string otherAddress_;

    Behaviour behaviour_ = Behaviour::Normal;
    std::size_t shortBy_ = 3;
    int lateReplyMs_ = 700;
    std::size_t oversizedLength_ = 1024;
    std::vector<Datagram> datagrams_;
    Script script_;
};

}  // namespace testsupport
