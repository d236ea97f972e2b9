#pragma once
// The simulated clock on its links: UDP sockets on one or many loopback addresses, each address
// a clock of its own (a ClockModel each, all starting alike), and a pseudo-terminal answered by
// the first address's clock; every exchange printed as one line on stdout.
// A reply goes out before its lines are formatted, and the lines of a burst of requests are
// written together when the burst has been answered.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClockModel.h"
#include "PosixSupport.h"
#include "ReplyPlan.h"

class QSocketNotifier;

namespace ntpsim {

class SimServer : public QObject {
  public:
    // Every clock starts as a copy of model.
    SimServer(const ClockModel& model, const Misbehaviour& misbehaviour);
    ~SimServer() override;

    // Binds a UDP socket on each address (IPv4, host byte order; port 0: any free port, the same
    // for all) and prints "UDP <address>:<port>" for each.
    bool ListenUdp(const std::vector<std::uint32_t>& addresses, quint16 port, QString& error);
    // Answers on the pseudo-terminal pair and prints "PTY <slave path>".
    void AttachPty(std::unique_ptr<PtyPair> pty);
    // Restores the working values of every clock from non-volatile memory and says so.
    void PowerCycle();

  private:
    using Send = std::function<void(const Bytes&)>;

    // A request answered: what the clock said and the writes that carry its reply.
    struct Planned {
        Answer answer;
        std::vector<ReplyPart> parts;
    };

    void ReadDatagrams();
    Planned Plan(ClockModel& model, SimLink link, ByteView request) const;
    // Prints the request's line and those of the parts sent already; sends the later ones when
    // they are due.
    void Log(SimLink link, const std::string& peer, ByteView request, Planned planned,
             const Send& send);
    void ReadPty();
    void SendPart(const ReplyPart& part, std::size_t index, std::size_t count, SimLink link,
                  const std::string& peer, const Send& send);

    std::vector<ClockModel> models_;
    Misbehaviour misbehaviour_;
    UdpSockets udp_;
    QSocketNotifier* udpNotifier_ = nullptr;
    std::unique_ptr<PtyPair> pty_;
    QSocketNotifier* ptyNotifier_ = nullptr;
    SerialFramer framer_;
    std::vector<Planned> batch_;
};

// Prints one line on stdout and flushes it.
void PrintLine(const std::string& line);
// Adds one line to stdout's buffer; FlushLines writes what has gathered.
void LogLine(const std::string& line);
void FlushLines();

// "hh:mm:ss.zzz" of the local time now; the zone is consulted once a second at most.
std::string Stamp();

}  // namespace ntpsim
