// The commissioning plan and record on arbitrary text. A plan either has problems, each on a
// line of the text and free of control characters, or rows whose names and addresses are all
// different and whose network values pass the checks; each row goes into a record line and
// reads back the same. A record's text is either refused with a message naming its line or read.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "fleet/Plan.h"
#include "fleet/Record.h"
#include "fleet/Targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    const fleet::Plan plan = fleet::ReadPlan(text, {}, 0xC0A8003C);
    for (const fleet::PlanProblem& p : plan.problems) {
        FUZZ_CHECK(p.line <= lines && !p.text.empty() && Printable(p.text));
    }
    if (plan.problems.empty()) {
        FUZZ_CHECK(!plan.rows.empty());
        std::set<std::string> names;
        std::set<std::uint32_t> addresses;
        for (const fleet::PlanRow& row : plan.rows) {
            FUZZ_CHECK(!row.name.empty() && names.insert(row.name).second);
            FUZZ_CHECK(addresses.insert(row.Address()).second && row.Address() != 0xC0A8003C);
            FUZZ_CHECK(fleet::NetworkProblems(row.values).empty());
            fleet::RecordEntry e;
            e.row = row.number;
            e.name = row.name;
            e.address = fleet::FormatIpv4(row.Address());
            e.values = row.values;
            e.result = fleet::ResultKind::Ok;
            const std::vector<fleet::RecordEntry> back =
                fleet::ReadRecord(fleet::RecordHeader() + "\n" + fleet::RecordLine(e) + "\n");
            FUZZ_CHECK(back.size() == 1 && back[0].name == row.name &&
                       back[0].address == e.address && back[0].values == row.values);
        }
    }
    try {
        for (const fleet::RecordEntry& e : fleet::ReadRecord(text)) {
            FUZZ_CHECK(
                fleet::ReadRecord(fleet::RecordHeader() + "\n" + fleet::RecordLine(e)).size() == 1);
        }
    } catch (const fleet::ValueError& e) {
        const std::string message = e.what();
        FUZZ_CHECK(message.rfind("line ", 0) == 0);
    }
    return 0;
}
