/*
 * Builds the requests a command sends and turns the judgement of each target into its result. The
 * request builders return a list of one, which Checked can try out against the link before
 * anything goes out. After the exchange PlainResult copies the outcome over and masks the detail;
 * VerifyResult and SetDefaultsResult start from it and turn an Ok into Differ when the values
 * compared are not the same. The requests hold views of the passwords, so the password buffer must
 * outlive them.
 */
#include "fleet/Judging.h"

#include "fleet/ReplyMatch.h"
#include "fleet/Request.h"
#include "fleet/Secrets.h"
#include "protocol/Errors.h"

namespace fleet {

std::vector<Request> ReadRequests(bool nonVolatile, std::string_view password) {
    Request r;  // a read-all
    r.nonVolatile = nonVolatile;
    r.password = password;
    return {r};
}

std::vector<Request> SetDefaultsRequests(bool nonVolatile, std::string_view password) {
    Request r;
    r.operation = Operation::SetDefaults;
    r.nonVolatile = nonVolatile;
    r.password = password;
    return {r};
}

std::vector<Request> PasswdRequests(bool nonVolatile, std::string_view password,
                                    std::string_view newPassword) {
    Request r;
    r.operation = Operation::ChangePassword;
    r.nonVolatile = nonVolatile;
    r.password = password;
    r.newPassword = newPassword;
    return {r};
}

std::vector<Request> Checked(ntp::Link link, std::vector<Request> requests) {
    for (const Request& r : requests) {
        try {
            // The frame is built only to see whether it throws, then wiped because it can hold a
            // password; the first request that fails ends the loop.
            Bytes frame = FrameBytes(r, link);
            Wipe(frame);
        } catch (const ntp::FrameError& e) {
            throw UsageError(r.Name() + ": " + e.what());
        }
    }
    return requests;
}

TargetResult PlainResult(const std::string& name, Judgement j) {
    TargetResult r;
    r.target = name;
    r.kind = j.outcome;
    r.detail = MaskedSecrets(std::move(j.detail));
    r.values = std::move(j.values);
    return r;
}

TargetResult VerifyResult(const std::string& name, Judgement j, const ParameterSet& expected) {
    TargetResult r = PlainResult(name, std::move(j));
    if (r.kind == ResultKind::Ok && r.values) {
        r.differences = Compare(*r.values, expected);
        if (!r.differences.empty()) {
            r.kind = ResultKind::Differ;
            r.detail = std::to_string(r.differences.size()) + " differ";
        }
    }
    // Dropped whatever the outcome, so the differences are all that is left of the reading.
    r.values.reset();
    return r;
}

TargetResult SetDefaultsResult(const std::string& name, Judgement j) {
    TargetResult r = PlainResult(name, std::move(j));
    const Boxed<ParameterSet> held = std::move(r.values);
    r.values = std::nullopt;
    // A failed exchange keeps its own kind and detail, and expectedName stays unset because
    // nothing was compared.
    if (r.kind != ResultKind::Ok || !held) return r;
    r.differences = Compare(*held, FactoryNetworkValues());
    r.expectedName = "factory";
    if (!r.differences.empty()) {
        r.kind = ResultKind::Differ;
        r.detail = std::to_string(r.differences.size()) +
                   " of the network parameters not at the factory values in the reply";
    }
    return r;
}

bool ScanListed(Outcome outcome) {
    // A wrong password, a bad reply or a refusal still counts, since something at the address
    // replied.
    return outcome != Outcome::NoAnswer && outcome != Outcome::NotStarted &&
           outcome != Outcome::Unknown;
}

}  // namespace fleet
