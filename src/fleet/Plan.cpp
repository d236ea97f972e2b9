#include "fleet/Plan.h"

#include <map>

#include "fleet/Csv.h"
#include "fleet/Targets.h"
#include "fleet/Text.h"

namespace fleet {

namespace {

constexpr const char* kNameColumn = "name";

int PrefixLength(std::uint32_t mask) {
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n))) ++n;
    return n;
}

bool Contiguous(std::uint32_t mask) {
    const std::uint32_t host = ~mask;
    return (host & (host + 1)) == 0;
}

std::string Address(Value v) {
    return FormatIpv4(static_cast<std::uint32_t>(v));
}

struct Columns {
    std::vector<std::optional<std::size_t>> parameter;  // by column; nothing: the name column
    std::optional<std::size_t> name;
    bool usable = false;
};

Columns ReadHeader(const std::vector<std::string>& header, std::size_t line,
                   std::vector<PlanProblem>& problems) {
    Columns c;
    bool address = false;
    std::map<std::string, std::size_t> seen;
    for (std::size_t k = 0; k < header.size(); ++k) {
        const std::string& title = header[k];
        c.parameter.emplace_back();
        if (!seen.emplace(title, k).second) {
            problems.push_back({line, "column '" + EscapedControls(title) + "' appears twice"});
            continue;
        }
        if (title == kNameColumn) {
            c.name = k;
            continue;
        }
        const std::optional<std::size_t> index = FindParameter(title);
        if (!index || title != kParameters[*index].key) {
            std::string known = kNameColumn;
            for (const ParameterInfo& p : kParameters) known += std::string(", ") + p.key;
            problems.push_back({line, "unknown column '" + EscapedControls(title) +
                                          "' (the columns are " + known + ")"});
            continue;
        }
        c.parameter.back() = index;
        address = address || *index == kClockAddressIndex;
    }
    if (!c.name) problems.push_back({line, "the header has no 'name' column"});
    if (!address) problems.push_back({line, "the header has no 'clock_address' column"});
    c.usable = c.name && address;
    return c;
}

}  // namespace

std::string SubnetText(std::uint32_t address, std::uint32_t mask) {
    return FormatIpv4(address & mask) + '/' + std::to_string(PrefixLength(mask));
}

std::vector<std::string> NetworkProblems(const ParameterSet& values) {
    std::vector<std::string> out;
    const auto& v = values.values;
    const std::optional<Value> address = v[kClockAddressIndex];
    const std::optional<Value> mask = v[kMaskIndex];
    const std::optional<Value> gateway = v[kGatewayIndex];
    if (address) {
        const auto a = static_cast<std::uint32_t>(*address);
        if (a >> 24 == 0 || a >> 24 >= 224) {
            out.push_back("clock_address " + Address(*address) +
                          " is not an address a clock can take");
            return out;
        }
    }
    if (!mask) return out;
    const auto m = static_cast<std::uint32_t>(*mask);
    if (!Contiguous(m)) {
        out.push_back("netmask " + Address(*mask) +
                      " is not contiguous (its ones must come first, as in 255.255.255.0)");
        return out;
    }
    if (m == 0) {
        out.push_back("netmask 0.0.0.0 leaves the clock no network");
        return out;
    }
    if (!address) return out;
    const auto a = static_cast<std::uint32_t>(*address);
    const std::string subnet = SubnetText(a, m);
    switch (ntp::NetworkEndIpv4(a, a, m)) {
        case ntp::NetworkEnd::Network:
            out.push_back("clock_address " + Address(*address) + " is the network address of " +
                          subnet);
            break;
        case ntp::NetworkEnd::Broadcast:
            out.push_back("clock_address " + Address(*address) + " is the broadcast address of " +
                          subnet);
            break;
        case ntp::NetworkEnd::None:
            break;
    }
    if (gateway) {
        const auto g = static_cast<std::uint32_t>(*gateway);
        if ((g & m) != (a & m)) {
            out.push_back("gateway " + Address(*gateway) + " lies outside the clock's subnet " +
                          subnet);
        } else if (g == a) {
            out.push_back("gateway " + Address(*gateway) + " is the clock's own address");
        }
    }
    return out;
}

namespace {

// A line with nothing on it, or a comment: '#' first.
bool Blank(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

// The rows of a plan as they are read: their names and addresses seen so far, by line.
struct RowChecks {
    const Columns& columns;
    const ParameterSet& profile;
    std::uint32_t factory;
    std::map<std::string, std::size_t> names;
    std::map<Value, std::size_t> addresses;
};

// One row's fields under the header's columns; whether the clock_address field was filled.
bool ReadFields(const std::vector<std::string>& fields, const Columns& columns, PlanRow& row,
                std::vector<PlanProblem>& problems) {
    bool addressGiven = false;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string& field = fields[k];
        if (k == *columns.name) {
            row.name = field;
            continue;
        }
        const std::optional<std::size_t> index = columns.parameter[k];
        if (!index) continue;  // an unknown column, named already
        if (field.empty()) continue;
        addressGiven = addressGiven || *index == kClockAddressIndex;
        try {
            row.values.values[*index] = ParseValue(*index, field);
        } catch (const ValueError& e) {
            problems.push_back({row.line, e.what()});
        }
    }
    return addressGiven;
}

// The row against the rows before it, the factory address and the network rules.
void CheckRow(const PlanRow& row, bool addressGiven, RowChecks& checks,
              std::vector<PlanProblem>& problems) {
    const std::size_t line = row.line;
    if (row.name.empty()) {
        problems.push_back({line, "the name is empty"});
    } else if (const auto [it, fresh] = checks.names.emplace(row.name, line); !fresh) {
        problems.push_back({line, "name '" + EscapedControls(row.name) + "' is on line " +
                                      std::to_string(it->second) + " as well"});
    }
    const std::optional<Value> address = row.values.values[kClockAddressIndex];
    if (!address) {
        if (!addressGiven) problems.push_back({line, "clock_address is empty"});
        return;
    }
    if (const auto [it, fresh] = checks.addresses.emplace(*address, line); !fresh) {
        problems.push_back({line, "clock_address " + Address(*address) + " is on line " +
                                      std::to_string(it->second) + " as well"});
    }
    if (checks.factory != 0 && *address == checks.factory) {
        problems.push_back({line, "clock_address " + Address(*address) +
                                      " is the factory address the new clocks answer at"});
    }
    for (const std::string& p : NetworkProblems(row.values.Over(checks.profile))) {
        problems.push_back({line, p});
    }
}

// One line under the header: its row, or the problem that it gives none.
void ReadRow(std::string_view text, std::size_t line, char separator, std::size_t width,
             RowChecks& checks, Plan& plan) {
    const auto fields = SplitCsvLine(text, separator);
    if (!fields) {
        plan.problems.push_back({line, "a quote does not close on its line"});
        return;
    }
    if (fields->size() != width) {
        plan.problems.push_back({line, std::to_string(fields->size()) + " fields, the header has " +
                                           std::to_string(width)});
        return;
    }
    PlanRow row;
    row.number = plan.rows.size() + 1;
    row.line = line;
    const bool addressGiven = ReadFields(*fields, checks.columns, row, plan.problems);
    CheckRow(row, addressGiven, checks, plan.problems);
    plan.rows.push_back(std::move(row));
}

}  // namespace

Plan ReadPlan(std::string_view text, const ParameterSet& profile, std::uint32_t factory) {
    Plan plan;
    auto& problems = plan.problems;
    if (text.size() > kPlanMaxBytes) {
        problems.push_back(
            {0, "larger than " + std::to_string(kPlanMaxBytes / 1024 / 1024) + " MB: not a plan"});
        return plan;
    }
    const std::vector<std::string_view> lines = TextLines(text);
    std::size_t headerLine = 0;
    while (headerLine < lines.size() && Blank(lines[headerLine])) ++headerLine;
    if (headerLine == lines.size()) {
        problems.push_back({0, "empty: a plan has a header line and one row a clock"});
        return plan;
    }
    const char separator = SeparatorOf(lines[headerLine]);
    plan.separator = separator;
    const auto header = SplitCsvLine(lines[headerLine], separator);
    if (!header) {
        problems.push_back({headerLine + 1, "a quote does not close"});
        return plan;
    }
    const Columns columns = ReadHeader(*header, headerLine + 1, problems);
    if (!columns.usable) return plan;
    RowChecks checks{columns, profile, factory, {}, {}};
    for (std::size_t l = headerLine + 1; l < lines.size(); ++l) {
        if (!Blank(lines[l])) ReadRow(lines[l], l + 1, separator, header->size(), checks, plan);
    }
    if (plan.rows.empty() && problems.empty()) {
        problems.push_back({0, "no row under the header: nothing to commission"});
    }
    return plan;
}

}  // namespace fleet
