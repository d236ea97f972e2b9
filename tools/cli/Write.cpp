// write: each clock read, given all twelve values at once and read back.

#include <algorithm>

#include "Commands.h"
#include "Exchanges.h"
#include "fleet/Report.h"
#include "fleet/WriteAll.h"
#include "fleet/WriteRun.h"
#include "protocol/Errors.h"

namespace cli {

using fleet::Bytes;
using fleet::Operation;
using fleet::ParameterSet;
using fleet::Request;

namespace {

// The payload bytes of the parameters a frame's records carry that known does not give, each
// byte replaced by '?': the value the clock holds, known only once it is read.
void MarkUnknown(Bytes& frame, const ParameterSet& known) {
    std::size_t at = 3;  // after the kind byte and the two address bytes
    while (at < frame.size()) {
        const auto row = std::find_if(
            fleet::kParameters.begin(), fleet::kParameters.end(),
            [&](const auto& p) { return static_cast<std::uint8_t>(p.command) == frame[at]; });
        if (row == fleet::kParameters.end() || at + 1 + row->width >= frame.size()) return;
        const auto index = static_cast<std::size_t>(row - fleet::kParameters.begin());
        if (!known.values[index]) std::fill_n(frame.begin() + at + 1, row->width, '?');
        at += row->width + 2;  // the letter, the payload, the end byte
    }
}

// Any value the frames can carry, in place of those the clock holds.
ParameterSet Filler() {
    ParameterSet filler;
    for (std::size_t i = 0; i < fleet::kParameterCount; ++i) {
        filler.values[i] =
            fleet::ShapeOf(i) == fleet::Shape::Address ? 0 : fleet::kParameters[i].low;
    }
    return filler;
}

// The requests of a write as it makes them, with meant in place of what the clocks hold.
std::vector<Request> WriteRequests(const fleet::Config& c, const ParameterSet& meant,
                                   std::string_view password) {
    std::vector<Request> requests{Request{}};
    if (c.Serial()) {
        Request one;
        one.operation = Operation::WriteOne;
        one.values = meant;
        one.nonVolatile = c.nonVolatile;
        const bool address = c.values.values[fleet::kClockAddressIndex].has_value();
        for (std::size_t i : fleet::SerialWriteOrder(address)) {
            one.parameter = i;
            requests.push_back(one);
        }
    } else {
        requests.push_back(fleet::WriteAllRequest(meant, c.nonVolatile, password));
    }
    if (c.verify) requests.push_back(Request{});
    return requests;
}

// Each value given, in a frame of its own (all twelve: the write-all), built once before
// anything is sent: a value no frame can carry ends the run as a usage error.
void CheckValues(const fleet::Config& c, std::string_view password) {
    Request base;
    base.nonVolatile = c.nonVolatile;
    base.password = password;
    base.values = c.values;
    if (!c.Serial() && c.values.Count() == fleet::kParameterCount) {
        base.operation = Operation::WriteAll;
        Checked(c, {base});
        return;
    }
    base.operation = Operation::WriteOne;
    std::vector<Request> requests;
    for (std::size_t i = 0; i < fleet::kParameterCount; ++i) {
        if (!c.values.values[i]) continue;
        base.parameter = i;
        requests.push_back(base);
    }
    Checked(c, std::move(requests));
}

fleet::WriteOptions WriteOptionsOf(const fleet::Config& c, std::string_view password) {
    return {c.values, c.nonVolatile, password, c.verify};
}

std::vector<fleet::TargetResult> WriteOverSerial(Session& s) {
    fleet::SerialRunner runner(s.trace, s.secrets);
    std::string error;
    if (!runner.Open(*s.config.serial, error)) throw RunFailed(error);
    return {fleet::WriteOverSerial(runner, s.config.serial->device.toStdString(),
                                   WriteOptionsOf(s.config, s.password), Session::Stopped)};
}

}  // namespace

std::vector<Bytes> WriteFrames(const fleet::Config& c, std::string_view password) {
    const ntp::Link link = c.Serial() ? ntp::Link::Serial : ntp::Link::Lan;
    std::vector<Bytes> frames;
    for (const Request& r : WriteRequests(c, c.values.Over(Filler()), password)) {
        try {
            frames.push_back(fleet::FrameBytes(r, link));
        } catch (const ntp::FrameError& e) {
            throw fleet::UsageError(r.Name() + ": " + e.what());
        }
        if (r.operation != Operation::ReadAll) MarkUnknown(frames.back(), c.values);
    }
    return frames;
}

int RunWrite(const fleet::Config& c) {
    Session s(c);
    s.Prepare();
    CheckValues(c, s.password);
    std::vector<fleet::TargetResult> written;
    if (c.Serial()) {
        written = WriteOverSerial(s);
    } else {
        s.WithLanRunner([&](fleet::UdpRunner& runner) {
            written = fleet::WriteOverLan(runner, s.endpoints, s.names,
                                          WriteOptionsOf(c, s.password), Session::Stopped);
        });
    }
    const RunEnd end = Ended(std::move(written), c.Serial() ? 1 : s.endpoints.size());
    return Finish(c, end, fleet::Summary(c.command, end.results, end.asked));
}

}  // namespace cli
