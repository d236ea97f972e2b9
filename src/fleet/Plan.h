#pragma once
// The commissioning plan: a CSV file, one row a clock, with a header naming the columns: name (a
// label such as "Floor 3 east"), clock_address, and any other parameter under its profile key,
// which overrides the profile for that row; a line whose first character is '#' is a comment.
// Read and checked whole before anything is sent; every problem is named with its line. Standard
// C++ only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/Parameters.h"

namespace fleet {

// The most a plan file may hold.
inline constexpr std::size_t kPlanMaxBytes = 16 * 1024 * 1024;

struct PlanRow {
    std::size_t number = 0;  // 1 for the first row under the header
    std::size_t line = 0;    // its line in the file
    std::string name;
    ParameterSet values;  // the row's own: clock_address always, the other columns where filled
    std::uint32_t Address() const {
        return static_cast<std::uint32_t>(*values.values[kClockAddressIndex]);
    }
};

struct PlanProblem {
    std::size_t line = 0;  // 0: the file as a whole
    std::string text;
};

struct Plan {
    std::vector<PlanRow> rows;
    std::vector<PlanProblem> problems;  // empty: the plan may be carried out
    char separator = ',';               // as its header has it: the record follows it
};

// Reads and checks a plan's text. profile: the values every row gets unless it gives its own
// (the gateway and netmask checks use them). factory: the address the fresh clocks answer at,
// which no row may take (0: not checked).
Plan ReadPlan(std::string_view text, const ParameterSet& profile, std::uint32_t factory = 0);

// The network checks of one clock's values, as it is to hold them: its address neither the
// network nor the broadcast address of its netmask, the netmask contiguous, the gateway inside
// the clock's subnet and not the clock itself. Values not given are not checked. One text per
// problem.
std::vector<std::string> NetworkProblems(const ParameterSet& values);

// "10.1.3.0/24"
std::string SubnetText(std::uint32_t address, std::uint32_t mask);

}  // namespace fleet
