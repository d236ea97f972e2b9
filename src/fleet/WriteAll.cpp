/*
 * Builds the request for a whole-clock write, orders its serial frames, decides whether a
 * read-back follows, and turns the recorded steps into one result. The runners fill a WriteSteps
 * as they go and hand it to WriteResult, which checks the steps in the order they ran and returns
 * at the first that settles the outcome. No state is kept between calls.
 */
#include "fleet/WriteAll.h"

#include "fleet/WriteRun.h"

namespace fleet {

Request WriteAllRequest(const ParameterSet& meant, bool nonVolatile, std::string_view password) {
    Request r;
    r.operation = Operation::WriteAll;
    r.values = meant;
    r.nonVolatile = nonVolatile;
    r.password = password;
    return r;
}

std::vector<std::size_t> SerialWriteOrder(bool addressChanges) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        // Skipped here only when it is appended below, so each index appears exactly once.
        if (!addressChanges || i != kClockAddressIndex) order.push_back(i);
    }
    if (addressChanges) order.push_back(kClockAddressIndex);
    return order;
}

bool ReadBackAfter(const Judgement& write) {
    return write.outcome == Outcome::Ok || write.outcome == Outcome::NoAnswer ||
           write.outcome == Outcome::BadReply;
}

TargetResult WriteResult(const std::string& target, const WriteSteps& steps) {
    TargetResult r;
    r.target = target;
    r.expectedName = "written";
    if (steps.read.outcome != Outcome::Ok) {
        r.kind = steps.read.outcome;
        r.detail = "read before writing: " + steps.read.detail + "; nothing written";
        return r;
    }
    if (!steps.clashAt.empty()) {
        r.kind = ResultKind::Clash;
        r.detail = ClashDetail(steps.clashAt);
        return r;
    }
    if (!steps.write) {
        // Not stopped and still no write: the read was Ok but carried no values to lay the new
        // ones over.
        r.kind = steps.stopped ? ResultKind::NotStarted : ResultKind::BadReply;
        r.detail =
            steps.stopped ? "interrupted after the read; nothing written" : "nothing written";
        return r;
    }
    const Judgement& write = *steps.write;
    const std::string at = steps.readBackAt.empty() ? "" : " at " + steps.readBackAt;
    if (!steps.readBack) {
        r.kind = write.outcome;
        r.detail = write.outcome == Outcome::Ok ? "written, not read back" : write.detail;
        // Overrides the kind set above, even for a write that got no answer.
        if (steps.stopped) {
            // Sent, and not checked: what the clock holds is not known.
            r.kind = ResultKind::Interrupted;
            r.detail = (write.outcome == Outcome::Ok ? std::string("written, not verified")
                                                     : write.detail) +
                       "; interrupted before the read-back";
        }
        return r;
    }
    const Judgement& back = *steps.readBack;
    // An Ok read-back without values leaves nothing to compare, so it counts as a bad reply.
    if (back.outcome != Outcome::Ok || !back.values) {
        r.kind = back.outcome == Outcome::Ok ? ResultKind::BadReply : back.outcome;
        r.detail = (write.outcome == Outcome::Ok ? std::string("written; ") : write.detail + "; ") +
                   "the read-back" + at + ": " + back.detail;
        return r;
    }
    r.values = back.values;
    r.differences = Compare(*back.values, steps.meant);
    // The read-back outranks the write's own outcome: a write with no answer is still Ok when all
    // values match. With two differing, the detail is the write's, then "2 differ in the
    // read-back".
    r.kind = r.differences.empty() ? ResultKind::Ok : ResultKind::Differ;
    if (r.kind == ResultKind::Differ) {
        r.detail = std::to_string(r.differences.size()) + " differ in the read-back" + at;
        if (write.outcome != Outcome::Ok) r.detail = write.detail + "; " + r.detail;
    } else {
        r.detail = "read back" + at;
    }
    return r;
}

}  // namespace fleet
