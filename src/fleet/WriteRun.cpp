#include "fleet/WriteRun.h"

#include "fleet/Targets.h"
#include "fleet/WriteAll.h"
#include "protocol/HostText.h"

namespace fleet {

namespace {

Request ReadAllRequest() {
    Request r;
    r.operation = Operation::ReadAll;
    return r;
}

bool AddressChanges(const WriteSteps& s) {
    return s.read.values &&
           s.meant.values[kClockAddressIndex] != s.read.values->values[kClockAddressIndex];
}

Endpoint NewAddressOf(const WriteSteps& s, Endpoint at) {
    at.ipv4 = static_cast<std::uint32_t>(*s.meant.values[kClockAddressIndex]);
    return at;
}

// Before a clock's address changes, its new address is asked: when anything answers there, the
// clock is not written (two clocks would answer at one address).
void RefuseTakenAddresses(UdpRunner& runner, const std::vector<Endpoint>& endpoints,
                          std::vector<WriteSteps>& steps, const StopAsked& stopped) {
    std::vector<std::size_t> moving;
    std::vector<Endpoint> newAt;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const WriteSteps& s = steps[i];
        if (s.read.outcome != Outcome::Ok || !AddressChanges(s)) continue;
        const Endpoint at = NewAddressOf(s, endpoints[i]);
        // The clock's own address and port already: it answers there itself.
        if (at.ipv4 == endpoints[i].ipv4) continue;
        moving.push_back(i);
        newAt.push_back(at);
    }
    if (moving.empty() || (stopped && stopped())) return;
    const std::vector<Judgement> there = runner.Run(newAt, {ReadAllRequest()});
    for (std::size_t k = 0; k < moving.size(); ++k) {
        if (there[k].outcome == Outcome::NoAnswer || there[k].outcome == Outcome::NotStarted)
            continue;
        steps[moving[k]].clashAt = EndpointText(newAt[k]);
    }
}

}  // namespace

std::string EndpointText(const Endpoint& e) {
    return ntp::FormatHostPort(e.ipv4, e.port);
}

std::string ClashDetail(const std::string& at) {
    return "something answers at " + at + " already; nothing written";
}

Judgement ReadToWriteOver(const Judgement& read, const ParameterSet& given,
                          std::string_view giver) {
    if (read.outcome != Outcome::BadReply || !read.heldOutOfRange || read.outOfRange.empty())
        return read;
    Judgement usable = read;
    for (const auto& [index, line] : read.outOfRange) {
        if (!given.values[index]) {
            usable.detail = line + "; " + std::string(giver) + " must give " +
                            kParameters[index].key + " to write this clock";
            return usable;
        }
    }
    // Every value outside its range is written over: the write mends the clock.
    usable.outcome = Outcome::Ok;
    usable.values = read.heldOutOfRange;
    usable.detail = read.outOfRange.front().second + ", written over";
    return usable;
}

namespace {

// The read-back step of a LAN write: each clock that took its write-all read again, at its new
// address where the write changed it; a copy of the earlier read is passed over.
void ReadBackOverLan(UdpRunner& runner, const std::vector<Endpoint>& endpoints,
                     std::vector<WriteSteps>& steps, const std::vector<std::size_t>& writing,
                     const std::vector<Judgement>& written, const WriteOptions& options,
                     const StopAsked& stopped) {
    const bool stopBeforeReadBack = stopped && stopped();
    std::vector<std::size_t> reading;
    std::vector<Endpoint> readFrom;
    for (std::size_t k = 0; k < writing.size(); ++k) {
        WriteSteps& s = steps[writing[k]];
        s.write = written[k];
        if (!options.verify || !ReadBackAfter(written[k])) continue;
        if (stopBeforeReadBack) {
            s.stopped = true;
            continue;
        }
        Endpoint at = endpoints[writing[k]];
        if (AddressChanges(s)) {
            at = NewAddressOf(s, at);
            s.readBackAt = EndpointText(at);
        }
        reading.push_back(writing[k]);
        readFrom.push_back(at);
    }
    // A copy of the read before the write (the clock or the network doubled it) arriving now
    // is no read-back of a clock that took the write: what was written is awaited.
    runner.earlierCopy = [&](std::size_t k, const Judgement& j) {
        const WriteSteps& s = steps[reading[k]];
        return s.write && s.write->outcome == Outcome::Ok && j.values && s.read.values &&
               *j.values == *s.read.values && !Compare(*j.values, s.meant).empty();
    };
    const std::vector<Judgement> back = runner.Run(readFrom, {ReadAllRequest()});
    runner.earlierCopy = nullptr;
    for (std::size_t k = 0; k < reading.size(); ++k) {
        // A read-back Ctrl-C kept from starting: the clock took the write, unverified.
        if (back[k].outcome == Outcome::NotStarted) {
            steps[reading[k]].stopped = true;
        } else {
            steps[reading[k]].readBack = back[k];
        }
    }
}

}  // namespace

std::vector<TargetResult> WriteOverLan(UdpRunner& runner, const std::vector<Endpoint>& endpoints,
                                       const std::vector<std::string>& names,
                                       const WriteOptions& options, const StopAsked& stopped) {
    const std::vector<Judgement> reads = runner.Run(endpoints, {ReadAllRequest()});
    std::vector<WriteSteps> steps(endpoints.size());
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        steps[i].read = ReadToWriteOver(reads[i], options.values);
        if (steps[i].read.outcome == Outcome::Ok && steps[i].read.values)
            steps[i].meant = options.values.Over(*steps[i].read.values);
    }
    RefuseTakenAddresses(runner, endpoints, steps, stopped);
    // Ctrl-C during a step: the step's exchanges end, the next step is not started.
    const bool stopBeforeWrite = stopped && stopped();
    std::vector<std::size_t> writing;
    std::vector<Endpoint> writeTo;
    std::vector<Request> writes;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        if (steps[i].read.outcome != Outcome::Ok || !steps[i].read.values) continue;
        if (!steps[i].clashAt.empty()) continue;
        if (stopBeforeWrite) {
            steps[i].stopped = true;
            continue;
        }
        writing.push_back(i);
        writeTo.push_back(endpoints[i]);
        writes.push_back(WriteAllRequest(steps[i].meant, options.nonVolatile, options.password));
    }
    const std::vector<Judgement> written = runner.RunEach(writeTo, writes);
    ReadBackOverLan(runner, endpoints, steps, writing, written, options, stopped);

    std::vector<TargetResult> results;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        results.push_back(WriteResult(names[i], steps[i]));
    }
    return results;
}

TargetResult WriteOverSerial(SerialRunner& runner, const std::string& name,
                             const WriteOptions& options, const StopAsked& stopped) {
    WriteSteps s;
    s.read = ReadToWriteOver(runner.Run({ReadAllRequest()}, stopped), options.values);
    if (s.read.outcome == Outcome::Ok && s.read.values) {
        s.meant = options.values.Over(*s.read.values);
        if (stopped && stopped()) {
            s.stopped = true;
            return WriteResult(name, s);
        }
        s.write =
            runner.RunWriteAll(s.meant, options.nonVolatile, SerialWriteOrder(AddressChanges(s)));
        if (options.verify && ReadBackAfter(*s.write)) {
            if (stopped && stopped()) {
                s.stopped = true;
            } else {
                s.readBack = runner.Run({ReadAllRequest()});
            }
        }
    }
    return WriteResult(name, s);
}

}  // namespace fleet
