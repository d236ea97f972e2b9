// The command-line tool's reply path on arbitrary bytes from a clock, through to its table and
// JSON: the first byte picks the request and the link, the rest is what came back (one datagram,
// or what the serial line gave). Whatever the bytes: the table and the JSON hold no raw control
// byte (line breaks of the table aside), and no value outside its parameter's range is judged
// ok.

#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "Options.h"
#include "fleet/Exchange.h"
#include "fleet/Profile.h"
#include "fleet/ReplyMatch.h"
#include "fleet/Report.h"
#include "protocol/Extraction.h"
#include "protocol/Frames.h"

namespace {

using namespace fleet;
using namespace cli;

ParameterSet Lows() {
    ParameterSet set;
    for (std::size_t i = 0; i < kParameterCount; ++i) set.values[i] = kParameters[i].low;
    return set;
}

// Request kinds: read-all, a write of each parameter, write-all, set defaults, password change.
constexpr std::size_t kKinds = 1 + kParameterCount + 3;

Request RequestOf(std::size_t kind, CommandKind& command) {
    Request r;
    r.password = "pw";
    r.values = Lows();
    command = CommandKind::Write;
    if (kind == 0) {
        r.operation = Operation::ReadAll;
        command = CommandKind::Read;
    } else if (kind <= kParameterCount) {
        r.operation = Operation::WriteOne;
        r.parameter = kind - 1;
    } else if (kind == kParameterCount + 1) {
        r.operation = Operation::WriteAll;
    } else if (kind == kParameterCount + 2) {
        r.operation = Operation::SetDefaults;
        command = CommandKind::SetDefaults;
    } else {
        r.operation = Operation::ChangePassword;
        r.newPassword = "new#pw";
        command = CommandKind::Passwd;
    }
    return r;
}

bool NoRawControl(const std::string& text, bool lineBreaks) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n' && lineBreaks) continue;
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

bool WithinRanges(const ParameterSet& set) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        if (!set.values[i]) return false;
        const Value v = *set.values[i];
        if (ShapeOf(i) == Shape::Address) {
            if (v < 0 || v > 0xFFFFFFFFLL) return false;
        } else if (v < kParameters[i].low || v > kParameters[i].high) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool serial = data[0] & 0x80;
    CommandKind command = CommandKind::Read;
    const Request request = RequestOf((data[0] & 0x7F) % kKinds, command);
    const ByteView reply(data + 1, size - 1);

    std::optional<Judgement> judgement;
    // What the judging saw: the datagram, or the serial read buffer with its zero bytes.
    Bytes received(reply.begin(), reply.end());
    if (serial) {
        if (reply.size() > ntp::kRecvBufSize) return 0;
        received.resize(ntp::kRecvBufSize, 0);
        ntp::ExchangeState state;
        Prepare(state, request);
        const std::size_t written = ntp::CompleteSerialFrame(state) + 1;
        std::copy(received.begin(), received.end(), state.RecvBuf.begin());
        ntp::ExtractSerialReply(state);
        judgement =
            Judge(state, request, ntp::Link::Serial, {true, static_cast<std::uint32_t>(written)});
    } else {
        judgement = JudgeDatagram(request, reply);
    }
    if (!judgement) {
        FUZZ_CHECK(!serial);
        return 0;
    }
    if (judgement->outcome == Outcome::Ok) {
        // Ok only for the clock's answer to this frame, and with every value within range.
        FUZZ_CHECK(MatchReply(request, serial ? ntp::Link::Serial : ntp::Link::Lan, received));
        if (request.operation == Operation::ReadAll) {
            FUZZ_CHECK(judgement->values && WithinRanges(*judgement->values));
        }
    }
    TargetResult r;
    r.target = "127.0.0.1:80";
    r.kind = judgement->outcome;
    r.detail = judgement->detail;
    r.values = judgement->values;
    const std::vector<TargetResult> results = {r};
    FUZZ_CHECK(NoRawControl(Table(command, results), true));
    std::FILE* json = std::tmpfile();
    WriteJson(json, results);
    std::string written(static_cast<std::size_t>(std::ftell(json)), '\0');
    std::rewind(json);
    written.resize(std::fread(written.data(), 1, written.size(), json));
    std::fclose(json);
    FUZZ_CHECK(NoRawControl(written, true));
    FUZZ_CHECK(NoRawControl(r.detail, false));
    return 0;
}
