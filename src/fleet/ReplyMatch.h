#pragma once
// Which bytes from the clock are the reply to the request in flight: only the clock's answer to
// that very frame, told by what the clock sends back for it, never by its length. A late reply,
// a second copy, the reply to an earlier run or to another request is no reply to it: the
// runners pass it over (and show it in the trace) and go on waiting. And the values a read-all
// reply carries, checked against the parameter table before the tool calls them the clock's.
// Standard C++ only, no I/O.
//
// What the clock sends back, from index 3 on (after its start byte 0xA0 and two more bytes):
// - a single write: the record as sent, its letter and payload, and an end byte;
// - the combined LAN write-all: all twelve records as sent, in their order, each with its end
//   byte;
// - a password change: 'P' and the new password's payload as sent, and an end byte;
// - read-all: the twelve records G M C S T N D Z H L X Y in this order, with their values;
// - set defaults: the four network records G M C S with their values (over the LAN followed by
//   the reply's trailer, 'V' or 'E' first), or the frame echoed ('R');
// over the LAN in one datagram that begins with the start byte (a trailer after the end byte:
// 'V', or 'E' for a refused password, 8 bytes, 0xFF), on the serial line one frame per record,
// each 0xA0, two bytes, the record, 0xFF; a serial write-all's twelve frames come back as twelve
// echoes, one per parameter, in the order the frames went out (any order is taken).
// The reply's length, trailer mark and values are the evaluation's to judge (Judge), once the
// bytes are known to answer the request.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fleet/Exchange.h"
#include "fleet/Parameters.h"
#include "protocol/ExchangeState.h"

namespace fleet {

// A read-all reply read once against the parameter table, record by record
// (ntp::ReadPayload): what the checks below and the values of the read are made of.
struct ReadAllReading {
    // As ReadAllValueProblem.
    std::optional<std::string> problem;
    // As ReadAllValuesOutOfRange, and empty unless every record is a value of its parameter.
    std::vector<std::pair<std::size_t, std::string>> outOfRange;
    // The twelve values: when there is no problem, or when every record is a value and only
    // ranges are the problem (a write that gives those may still mend the clock).
    std::optional<ParameterSet> values;
};

struct ReplyMatch {
    bool answers = false;
    // When it does not: why, one line for the trace ("letter 'X' where the reply to write
    // date_display_s has 'Y'"). Never holds a password or a raw control byte.
    std::string why;
    // A read-all reply that answers: its reading, made from the same records (a reply is
    // read once).
    std::optional<ReadAllReading> readAll;
    explicit operator bool() const { return answers; }
};

// Whether received is the clock's answer to request: on the LAN one whole datagram; on the
// serial line the bytes read from it (RecvBuf, zero bytes after the read included), whose frames
// are found as the serial extraction finds them, from the first start byte on.
ReplyMatch MatchReply(const Request& request, ntp::Link link, ByteView received);

// Whether frame (one serial frame, start byte to end byte) is one of a serial write-all's
// echoes, at its place among them (from 0): the echo of a parameter's frame as sent, of a
// parameter not yet among seen, which it then marks. When it is not (an old reply, a second copy
// or another letter), why says so as MatchReply would.
ReplyMatch MatchWriteAllEcho(const Request& request, ByteView frame, std::size_t at,
                             std::array<bool, kParameterCount>& seen);

// The reading of received as for MatchReply, of a reply that answers a read-all.
ReadAllReading ReadReadAll(ntp::Link link, ByteView received);

// The reading as for ReadReadAll of the records of the network group (G M C S) that lead a
// set-defaults reply: its four values, or why they are not the clock's.
ReadAllReading ReadNetworkGroup(ntp::Link link, ByteView received);
// The network group's values as a clock leaves the factory (the table's defaults), the rest
// not given: what a set-defaults reply must show.
const ParameterSet& FactoryNetworkValues();

// A read-all reply's twelve values against the parameter table: nothing when each is a value
// of its parameter within its range, else the first that is not, naming the parameter and the
// value as the clock sent it ("sync_period_s: the clock holds 99999, outside 60 to 43200").
// received as for MatchReply, of a reply that answers a read-all.
std::optional<std::string> ReadAllValueProblem(ntp::Link link, ByteView received);

// Every parameter of a read-all reply whose value is not within its range, with its line as
// above; empty also when a record is missing (ReadAllValueProblem tells that).
std::vector<std::pair<std::size_t, std::string>> ReadAllValuesOutOfRange(ntp::Link link,
                                                                         ByteView received);

}  // namespace fleet
