#pragma once
// The simulated clock on its links: a UDP socket and a pseudo-terminal, both answered by one
// ClockModel, every exchange printed as one line on stdout.

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "ClockModel.h"
#include "PosixSupport.h"
#include "ReplyPlan.h"

class QSocketNotifier;
class QUdpSocket;

namespace ntpsim {

class SimServer : public QObject {
  public:
    SimServer(ClockModel& model, const Misbehaviour& misbehaviour);
    ~SimServer() override;

    // Binds the UDP socket (port 0: any free port) and prints "UDP <address>:<port>".
    bool ListenUdp(const QHostAddress& address, quint16 port, QString& error);
    // Answers on the pseudo-terminal pair and prints "PTY <slave path>".
    void AttachPty(std::unique_ptr<PtyPair> pty);
    // Restores the working values from non-volatile memory and says so.
    void PowerCycle();

  private:
    using Send = std::function<void(const Bytes&)>;

    void ReadDatagrams();
    void ReadPty();
    void Handle(SimLink link, const std::string& peer, ByteView request, const Send& send);
    void SendPart(const ReplyPart& part, std::size_t index, std::size_t count, SimLink link,
                  const std::string& peer, const Send& send);

    ClockModel& model_;
    Misbehaviour misbehaviour_;
    QUdpSocket* udp_ = nullptr;
    std::unique_ptr<PtyPair> pty_;
    QSocketNotifier* ptyNotifier_ = nullptr;
    SerialFramer framer_;
};

// Prints one line on stdout and flushes it.
void PrintLine(const std::string& line);

}  // namespace ntpsim
