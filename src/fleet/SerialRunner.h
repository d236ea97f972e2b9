#pragma once
// The serial side of the tool: one clock on a serial line, through the links' exchange driver
// and serial transport, one request after another.

#include <QDeadlineTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fleet/Exchange.h"
#include "fleet/Request.h"
#include "links/TracedTransports.h"

namespace fleet {

// Line settings that Open leaves as the device holds them: a speed of kKeepDeviceSpeed, data
// bits, parity or stop bits of kKeepDeviceSetting.
inline constexpr std::uint32_t kKeepDeviceSpeed = 0;
inline constexpr std::uint8_t kKeepDeviceSetting = 0xFF;

class SerialRunner {
  public:
    // With a sink, every write to the line and every read from it becomes a trace line.
    explicit SerialRunner(links::TraceSink trace = nullptr, links::SecretSource secrets = {});
    ~SerialRunner();

    // Opens and sets up the line: the settings given, the others as the device holds them, and
    // the time-outs of the speed; false and the reason when it cannot.
    bool Open(const SerialOptions& options, std::string& error);
    // One judgement: the first that was not Ok, or the last one. When stopped() says so before a
    // request, the rest is not sent (NotStarted before the first, else Interrupted).
    Judgement Run(const std::vector<Request>& requests, const std::function<bool()>& stopped = {});
    // The window's serial write-all: the twelve single frames of meant in the given order,
    // CmdPause (5 ms) apart, and one wait for the replies after the twelfth.
    Judgement RunWriteAll(const ParameterSet& meant, bool nonVolatile,
                          const std::vector<std::size_t>& order);
    // After a request has gone out (SendCommand): waits for its reply. Bytes read that are not
    // the clock's answer to it (MatchReply: a late reply to an earlier frame, another device's)
    // are passed over, traced, and the wait goes on, up to one reply cycle (2000 ms) from the
    // start; frames read before the reply in the same read are dropped and the reply kept. Judge
    // then finds the state as the last wait left it. Returns why the last bytes
    // passed over were no reply (empty: none were).
    std::string AwaitReply(const Request& request);

  private:
    // After a serial write-all's wait: its twelve echoes, each frame that is none passed over
    // and traced, the line read on for echoes still to come until a cycle of silence or
    // waitBound (the driver's wait's own, begun with it). Returns as AwaitReply.
    std::string CollectEchoes(const Request& request, const QDeadlineTimer& waitBound);
    // A frame not taken for the reply, in the trace (when there is one) with why.
    void TracePassedOver(bool beforeReply, const std::string& why) const;
    // "; the device is gone" once the port has closed itself, else empty.
    std::string GoneNote() const;
    // The judgement of a request not sent because the device is gone.
    Judgement Gone(const std::string& what) const;

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace fleet
