#include "fleet/ReplyMatch.h"

#include <array>
#include <string_view>

#include "protocol/Frames.h"
#include "protocol/PayloadValues.h"
#include "protocol/ReplyRecords.h"
#include "protocol/SafeText.h"

namespace fleet {

namespace {

// Bytes of a received text shown in a message.
constexpr std::size_t kShownBytes = 24;

using Record = ntp::ReplyRecord;
using RecordList = ntp::ReplyRecords;

// A received text for a message: the clock's single bytes by the one rule, a '\\' as \x5C too,
// cut short.
std::string Shown(std::string_view text) {
    std::string out;
    ntp::AppendSafeText(out, text.substr(0, kShownBytes), ntp::TextBytes::SingleByte, true);
    if (text.size() > kShownBytes) out += "...";
    return out;
}

std::string LetterText(char letter) {
    return letter == '\0' ? std::string("nothing") : "'" + Shown({&letter, 1}) + "'";
}

// Whether a letter is one of the clock's commands, so that a record of its stands there.
bool IsCommandLetter(char letter) {
    if (ntp::ParameterIndex(letter)) return true;
    return letter == static_cast<char>(ntp::Command::Password) ||
           letter == static_cast<char>(ntp::Command::ReadAll) ||
           letter == static_cast<char>(ntp::Command::SetDefaults);
}

ReplyMatch No(std::string why) {
    return {false, std::move(why), {}};
}

ReplyMatch WrongLetter(char got, char letter, const Request& request) {
    return No(LetterText(got) + " where the reply to " + request.Name() + " has " +
              LetterText(letter));
}

// Whether a record is letter and payload as sent, with its end byte.
ReplyMatch SameRecord(const Record& got, char letter, std::string_view payload,
                      const Request& request) {
    if (got.Letter() != letter) return WrongLetter(got.Letter(), letter, request);
    if (got.Payload() != payload) {
        return No(LetterText(letter) + " with '" + Shown(got.Payload()) + "', not the '" +
                  Shown(payload) + "' sent with " + request.Name());
    }
    if (!got.ended) return No("the record of " + request.Name() + " has no end byte");
    return {true, {}, {}};
}

// After the records of the answer: nothing, or what is no record of the clock's (the trailer).
ReplyMatch NothingMore(const RecordList& records, std::size_t count, const Request& request) {
    if (records.size() > count && IsCommandLetter(records[count].Letter())) {
        return No("a further record " + LetterText(records[count].Letter()) +
                  " after the reply to " + request.Name());
    }
    return {true, {}, {}};
}

ReplyMatch OneRecord(const RecordList& records, char letter, std::string_view payload,
                     const Request& request) {
    if (records.empty()) return No("no record where the reply to " + request.Name() + " has one");
    ReplyMatch m = SameRecord(records[0], letter, payload, request);
    return m ? NothingMore(records, 1, request) : m;
}

// The records G M C S ... of the table, the first count of them, in order.
ReplyMatch TableLetters(const RecordList& records, std::size_t count, const Request& request) {
    for (std::size_t k = 0; k < count; ++k) {
        const char want = static_cast<char>(kParameters[k].command);
        const char got = k < records.size() ? records[k].Letter() : '\0';
        if (got != want) {
            return No(LetterText(got) + " as record " + std::to_string(k + 1) +
                      " where the reply to " + request.Name() + " has " + LetterText(want));
        }
    }
    return {true, {}, {}};
}

ReadAllReading ReadRecords(const RecordList& records, std::size_t count = kParameterCount);
ReplyMatch SentTrailer(const RecordList& records, std::size_t at, const Request& request);

ReplyMatch ReadAll(ntp::Link link, const RecordList& records, const Request& request) {
    ReplyMatch m = TableLetters(records, kParameterCount, request);
    if (!m) return m;
    // Over the LAN nothing follows the twelfth record: no trailer (the echo of a write-all has
    // one after the same twelve letters).
    if (link == ntp::Link::Lan && records.size() > kParameterCount) {
        return No("more after the twelfth record than a reply to " + request.Name() + " holds");
    }
    m = link == ntp::Link::Lan ? ReplyMatch{true, {}, {}}
                               : NothingMore(records, kParameterCount, request);
    if (m) m.readAll = ReadRecords(records);
    return m;
}

ReplyMatch SetDefaults(ntp::Link link, const RecordList& records, const Request& request) {
    // A refused password: the frame echoed, 'R' and no payload.
    if (!records.empty() && records[0].Letter() == static_cast<char>(ntp::Command::SetDefaults)) {
        return OneRecord(records, records[0].Letter(), "", request);
    }
    const std::size_t count = ntp::GroupSize(ntp::ParameterGroup::Network);
    ReplyMatch m = TableLetters(records, count, request);
    if (!m) return m;
    // Over the LAN the request's trailer follows the records.
    return link == ntp::Link::Lan ? SentTrailer(records, count, request)
                                  : NothingMore(records, count, request);
}

// The combined LAN write-all: the twelve records as sent, in order.
ReplyMatch WriteAllLan(const Request& request, const RecordList& records) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        if (i >= records.size())
            return No("the reply to " + request.Name() + " ends before record " +
                      std::to_string(i + 1));
        const std::string payload = Payload(i, request.values.values[i].value());
        ReplyMatch m =
            SameRecord(records[i], static_cast<char>(kParameters[i].command), payload, request);
        if (!m) return m;
    }
    // The echo ends in the password trailer: a read-all reply of a clock that holds these very
    // values has the same twelve records and nothing after them.
    if (records.size() == kParameterCount) {
        return No("nothing after the twelfth record, where the reply to " + request.Name() +
                  " has the password trailer");
    }
    return NothingMore(records, kParameterCount, request);
}

// One echo of a serial write-all, its place among the echoes at (from 0): the echo of a
// parameter's frame as sent, that parameter not among seen, which is then marked.
ReplyMatch WriteAllEcho(const Request& request, const Record& record, std::size_t at,
                        std::array<bool, kParameterCount>& seen) {
    const std::optional<std::size_t> i = ntp::ParameterIndex(record.Letter());
    if (!i || seen[*i]) {
        return No(LetterText(record.Letter()) + " as echo " + std::to_string(at + 1) + " of " +
                  request.Name());
    }
    const std::string payload = Payload(*i, request.values.values[*i].value());
    ReplyMatch m = SameRecord(record, record.Letter(), payload, request);
    if (m) seen[*i] = true;
    return m;
}

// The serial write-all: twelve echoes, one of each parameter's frame as sent, in any order.
ReplyMatch WriteAllSerial(const Request& request, const RecordList& records) {
    std::array<bool, kParameterCount> seen{};
    for (std::size_t k = 0; k < kParameterCount; ++k) {
        if (k >= records.size()) {
            return No("the reply to " + request.Name() + " holds " +
                      std::to_string(records.size()) + " of its twelve echoes");
        }
        ReplyMatch m = WriteAllEcho(request, records[k], k, seen);
        if (!m) return m;
    }
    return NothingMore(records, kParameterCount, request);
}

// The new password's payload as the frame carries it: its characters, then spaces to 8.
bool IsPasswordPayload(std::string_view payload, std::string_view password) {
    if (payload.size() != ntp::kPasswordMaxLength) return false;
    bool same = true;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        same &= payload[i] == (i < password.size() ? password[i] : ' ');
    }
    return same;
}

// The LAN password trailer of the echo at records[at], the last record: as sent, the current
// password's field and its end byte; only its mark is the clock's, its verdict: 'V' taken, 'E'
// the write password refused (and for a password change any other the new one refused).
ReplyMatch SentTrailer(const RecordList& records, std::size_t at, const Request& request) {
    const bool verdict =
        at < records.size() && (request.operation == Operation::ChangePassword ||
                                records[at].Letter() == static_cast<char>(ntp::kTrailerMark) ||
                                records[at].Letter() == 'E');
    if (records.size() != at + 1 || !records[at].ended || !verdict ||
        !IsPasswordPayload(records[at].Payload(), request.password)) {
        return No("the trailer is not the one sent with " + request.Name());
    }
    return {true, {}, {}};
}

std::string OctetsShown(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); i += 3) out += (i ? "." : "") + Shown(v.substr(i, 3));
    return out;
}

// A record's payload read by its parameter's row: its numbers, or why it is not a value of the
// parameter within its range (the line names the parameter and the value as the clock sent it).
struct RecordReading {
    std::optional<ntp::PayloadNumbers> numbers;
    std::optional<std::string> problem;
    bool outside = false;  // a value of the parameter, outside its range
};

RecordReading ReadRecord(std::size_t index, std::string_view v) {
    const ntp::ParameterRow& row = kParameters[index];
    const auto problem = [&](const std::string& shown, const char* what) {
        return std::string(row.key) + ": the clock holds " + shown + ", " + what + " " +
               row.allowed;
    };
    RecordReading r{ntp::ReadPayload(row, v), std::nullopt};
    if (!r.numbers) {
        r.problem = problem("'" + Shown(v) + "'", "not a value of");
    } else if (!r.numbers->Within(row.low, row.high)) {
        r.outside = true;
        r.problem =
            problem(row.encoding == ntp::Encoding::Address ? OctetsShown(v) : Shown(v), "outside");
    }
    return r;
}

// The first count records of a reply (a read-all's twelve) read by the parameter table, once.
ReadAllReading ReadRecords(const RecordList& records, std::size_t count) {
    ReadAllReading reading;
    ParameterSet values;
    bool allValues = true;  // every record a value of its parameter, in its range or not
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= records.size() ||
            records[i].Letter() != static_cast<char>(kParameters[i].command)) {
            if (!reading.problem) {
                reading.problem = std::string(kParameters[i].key) + ": missing from the reply";
            }
            reading.outOfRange.clear();
            return reading;
        }
        RecordReading r = ReadRecord(i, records[i].Payload());
        const std::optional<std::int64_t> value = r.numbers ? r.numbers->Value() : std::nullopt;
        allValues = allValues && value;
        if (value) values.values[i] = *value;
        if (!r.problem) continue;
        if (!reading.problem) reading.problem = *r.problem;
        reading.outOfRange.emplace_back(i, std::move(*r.problem));
    }
    if (!reading.problem || allValues) reading.values = values;
    if (!allValues) reading.outOfRange.clear();
    return reading;
}

}  // namespace

ReplyMatch MatchReply(const Request& request, ntp::Link link, ByteView received) {
    std::string why;
    const RecordList records = ntp::RecordsOf(link, received, why);
    if (!why.empty()) return No(why);
    switch (request.operation) {
        case Operation::ReadAll:
            return ReadAll(link, records, request);
        case Operation::WriteOne: {
            const std::size_t i = request.parameter;
            const std::string payload = Payload(i, request.values.values[i].value());
            return OneRecord(records, static_cast<char>(kParameters[i].command), payload, request);
        }
        case Operation::WriteAll:
            return link == ntp::Link::Lan ? WriteAllLan(request, records)
                                          : WriteAllSerial(request, records);
        case Operation::SetDefaults:
            return SetDefaults(link, records, request);
        case Operation::ChangePassword: {
            if (records.empty())
                return No("no record where the reply to " + request.Name() + " has one");
            const Record& got = records[0];
            const char letter = static_cast<char>(ntp::Command::Password);
            if (got.Letter() != letter) return WrongLetter(got.Letter(), letter, request);
            // Compared, never shown: the payload is the new password.
            if (!IsPasswordPayload(got.Payload(), request.newPassword)) {
                return No("the payload is not the one sent with " + request.Name());
            }
            if (!got.ended) return No("the record of " + request.Name() + " has no end byte");
            // The whole echo, the trailer as sent.
            return link == ntp::Link::Serial ? NothingMore(records, 1, request)
                                             : SentTrailer(records, 1, request);
        }
    }
    return No("no request");
}

ReadAllReading ReadReadAll(ntp::Link link, ByteView received) {
    std::string why;
    return ReadRecords(ntp::RecordsOf(link, received, why));
}

ReadAllReading ReadNetworkGroup(ntp::Link link, ByteView received) {
    std::string why;
    return ReadRecords(ntp::RecordsOf(link, received, why),
                       ntp::GroupSize(ntp::ParameterGroup::Network));
}

const ParameterSet& FactoryNetworkValues() {
    static const ParameterSet values = [] {
        ParameterSet v;
        for (std::size_t i = 0; i < ntp::GroupSize(ntp::ParameterGroup::Network); ++i) {
            v.values[i] = ntp::ReadPayload(kParameters[i], kParameters[i].defaultPayload)->Value();
        }
        return v;
    }();
    return values;
}

std::optional<std::string> ReadAllValueProblem(ntp::Link link, ByteView received) {
    return ReadReadAll(link, received).problem;
}

std::vector<std::pair<std::size_t, std::string>> ReadAllValuesOutOfRange(ntp::Link link,
                                                                         ByteView received) {
    return ReadReadAll(link, received).outOfRange;
}

ReplyMatch MatchWriteAllEcho(const Request& request, ByteView frame, std::size_t at,
                             std::array<bool, kParameterCount>& seen) {
    std::string why;
    const RecordList records = ntp::RecordsOf(ntp::Link::Serial, frame, why);
    if (records.empty()) return No(why);
    return WriteAllEcho(request, records[0], at, seen);
}

}  // namespace fleet
