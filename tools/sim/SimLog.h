#pragma once
// The simulator's log on stdout. The side that answers the clock's requests only copies each
// exchange's bytes and text into a buffer; a thread of the log's own formats the lines (time,
// direction, link, peer, the bytes as hex with password fields hidden, the text) and writes
// them, in the order they were handed over. Lines appear a few milliseconds after Flush; all of
// them are written before the log is destroyed. Should stdout not keep up, Flush waits once a
// good deal has gathered, so that nothing is lost and memory stays bounded. Into /dev/null
// nothing is kept or formatted at all: the log builds no text it does not write.

#include <netinet/in.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ClockModel.h"

namespace ntpsim {

class SimLog {
  public:
    explicit SimLog(std::FILE* out = stdout);
    ~SimLog();
    SimLog(const SimLog&) = delete;
    SimLog& operator=(const SimLog&) = delete;

    // Whether the lines go anywhere (false for /dev/null): callers may skip what they would
    // build only for the log.
    bool Writes() const { return writes_; }

    // A line as it is ("UDP 127.0.0.1:8080").
    void Line(std::string_view text);
    // A line after the time of now ("12:00:00.123 power cycle: ...").
    void Event(std::string_view text);
    // One exchange: "<time> <- udp 127.0.0.1:40000 [A0 30 30 41 FF] read-all", the peer only
    // when given; hidden marks the bytes shown as '*'.
    enum class Direction : std::uint8_t { In, Out };
    void Exchange(Direction direction, SimLink link, const sockaddr_in* peer, ByteView bytes,
                  const std::vector<bool>& hidden, std::string_view text);
    // The same for a whole frame as it travelled: its password fields are found by the rule of
    // PasswordBytes.
    void Exchange(Direction direction, SimLink link, const sockaddr_in* peer, ByteView bytes,
                  std::string_view text);
    // Hands what has gathered to the writing thread.
    void Flush();

  private:
    struct Record;
    // hidden: the marks, or nullptr for those of PasswordBytes.
    void Exchanged(Direction direction, SimLink link, const sockaddr_in* peer, ByteView bytes,
                   const std::vector<bool>* hidden, std::string_view text);
    void Append(const Record& record, ByteView bytes, const std::vector<bool>* hidden,
                std::string_view text);
    void Run();
    void Write(const std::string& records, std::string& out);

    std::FILE* out_;
    bool writes_;
    std::string gathered_;  // the answering side's own, handed over by Flush
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable taken_;
    std::string shared_;
    bool idle_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace ntpsim
