#pragma once
// The simulated clock on its links: UDP sockets on one or many loopback addresses, each address
// a clock of its own (a ClockModel each, all starting alike), and a pseudo-terminal answered by
// one of them; every exchange logged on stdout, or a summary line a second.
// A reply goes out before its lines are formatted, and the lines of a burst of requests are
// handed to the log together when the burst has been answered.
//
// A clock that takes a new clock address (C, alone or in a write-all, on either link, or back
// from non-volatile memory at a power cycle) first answers the request from where it is and then
// moves: to a loopback address it answers there from then on, at the same port; an address off
// the loopback network is never listened on. With fresh clocks (ListenFresh) the clocks come one
// at a time at a factory address, each next one shortly after the one before has left it.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClockModel.h"
#include "PosixSupport.h"
#include "ReplyPlan.h"
#include "SerialFramer.h"
#include "SimLog.h"

class QSocketNotifier;
class QTimer;

namespace ntpsim {

// How much the log says: every exchange on a line of its own, or a line a second that counts
// them. Start-up lines and events (power cycle, moves, fresh clocks) are logged in both.
enum class LogMode { Exchanges, Summary };

// Fresh clocks one after another at one address.
struct FreshClocks {
    std::uint32_t factory = 0;  // host byte order
    std::size_t count = 0;
    int delayMs = 1000;  // from a clock's leaving the factory address to the next one's coming
};

class SimServer : public QObject {
  public:
    // Every clock starts as a copy of model.
    SimServer(const ClockModel& model, const Misbehaviour& misbehaviour,
              LogMode logMode = LogMode::Exchanges);
    ~SimServer() override;

    // Binds a UDP socket on each address (IPv4, host byte order; port 0: any free port, the same
    // for all) and logs "UDP <address>:<port>" for each.
    bool ListenUdp(const std::vector<std::uint32_t>& addresses, quint16 port, QString& error);
    // The first of the fresh clocks at the factory address, its clock address (C) that address;
    // logs "UDP <factory>:<port>" and "<time> fresh clock 1 of N at <factory>:<port>".
    bool ListenFresh(const FreshClocks& fresh, quint16 port, QString& error);
    // Answers on the pseudo-terminal pair and logs "PTY <slave path>". The line belongs to the
    // first clock; with fresh clocks, to each fresh clock from its coming on (the one before
    // keeps it until then).
    void AttachPty(std::unique_ptr<PtyPair> pty);
    // Restores the working values of every clock from non-volatile memory and says so.
    void PowerCycle();

  private:
    // A request answered: what the clock said, the writes that carry its reply, and whether its
    // clock address changed.
    struct Planned {
        Answer answer;
        std::vector<ReplyPart> parts;
        bool addressChanged = false;
    };

    void ReadDatagrams();
    Planned Plan(std::size_t clock, SimLink link, ByteView request);
    Planned PlanOversized(std::size_t length);
    // Logs the request's line and those of the parts sent already; sends the later ones when
    // they are due, and then settles the clock's address when it changed.
    void Log(std::size_t clock, SimLink link, const sockaddr_in* peer, ByteView request,
             Planned planned);
    void ReadPty();
    void SendPart(std::size_t clock, const ReplyPart& part, std::size_t index, std::size_t count,
                  SimLink link, const sockaddr_in* peer);

    // Whether a request moves its clock along with its reply (no part of which is late).
    static bool MovesNow(const Planned& planned);
    // Moves a clock's socket to where its clock address says, if it is not there.
    void Settle(std::size_t clock);
    // An event line now, or, while the exchange that caused it is not logged yet, after it.
    void Event(const std::string& text);
    void LogDeferredEvents();
    void LeftFactory();
    void NextFresh();
    bool AtFactory(std::size_t clock) const;

    void CountRequest(SimLink link, const Planned& planned, bool oversized);
    void Summarise();

    // Declared first: destroyed last, after everything that logs.
    SimLog log_;
    std::vector<ClockModel> models_;
    ClockModel template_;
    Misbehaviour misbehaviour_;
    LogMode logMode_;
    UdpSockets udp_;
    QSocketNotifier* udpNotifier_ = nullptr;
    std::unique_ptr<PtyPair> pty_;
    QSocketNotifier* ptyNotifier_ = nullptr;
    std::size_t ptyClock_ = 0;
    SerialFramer framer_;
    std::vector<Planned> batch_;
    std::vector<std::size_t> moved_;
    bool deferEvents_ = false;
    std::vector<std::string> pendingEvents_;

    bool freshMode_ = false;
    FreshClocks fresh_;
    std::size_t freshGiven_ = 0;
    bool freshDue_ = false;

    struct Counts {
        std::uint64_t udp = 0, pty = 0, answered = 0, unanswered = 0, oversized = 0, skipped = 0;
    };
    Counts second_;
    std::uint64_t total_ = 0;
    QTimer* summaryTimer_ = nullptr;
};

}  // namespace ntpsim
