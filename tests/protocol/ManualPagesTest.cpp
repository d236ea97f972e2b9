// The manual pages against the parameter table: the PARAMETERS section of ntpclock-cli(1) is an
// entry a row, made from the row, and ntpclock-sim(1) names every row's value at start in the
// table's order. A row added to the table fails here until its manual lines are written; the
// message shows the section as the table makes it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "protocol/DottedAddress.h"
#include "protocol/Parameters.h"

namespace {

std::string Page(const std::string& name) {
    std::ifstream in(std::string(NTPCLOCK_MANUALS) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The part of a text from `from` up to, not including, the next `to`.
std::string Between(const std::string& text, std::string_view from, std::string_view to) {
    const std::size_t begin = text.find(from);
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find(to, begin + from.size());
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Roff text as the pages write it: a minus sign escaped, a hyphen (in "time-out", in an option's
// name after its escaped leading "\\-\\-") not.
std::string Roff(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool minus = text[i] == '-' && (i == 0 || text[i - 1] == ' ') &&
                           i + 1 < text.size() &&
                           std::isdigit(static_cast<unsigned char>(text[i + 1]));
        out += minus ? std::string("\\-") : std::string(1, text[i]);
    }
    return out;
}

// The option and, in brackets, the key; what it is, and what it takes.
std::string Entry(const ntp::ParameterRow& row) {
    std::string description = Roff(row.description);
    description[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(description[0])));
    return ".TP\n.B \\-\\-" + Roff(row.option) + "\n.RB [ " + row.key + " ]\n" + description +
           ".\nAllowed: " + Roff(row.allowed) + ".\n";
}

// A value as the frames carry it, as the pages show it: an address dotted, a time of day as
// HH:MM:SS, a number without its leading zeros or its plus sign.
std::string Shown(const ntp::ParameterRow& row) {
    const std::string payload(row.defaultPayload);
    if (row.encoding == ntp::Encoding::Address) {
        const std::string_view p = row.defaultPayload;
        return ntp::DottedAddressFromOctets(p.substr(0, 3), p.substr(3, 3), p.substr(6, 3),
                                            p.substr(9, 3));
    }
    const int value = std::stoi(payload);
    if (row.encoding == ntp::Encoding::TimeOfDay) {
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", value / 3600, value / 60 % 60,
                      value % 60);
        return clock;
    }
    return std::to_string(value);
}

TEST(ManualPages, TheToolsParameterSectionHoldsAnEntryForEachRow) {
    const std::string section = Between(Page("ntpclock-cli.1"), ".SH PARAMETERS\n", ".SH ");
    std::string expected;
    for (const ntp::ParameterRow& row : ntp::kParameters) expected += Entry(row);
    const std::size_t entries = section.find(".TP\n");
    ASSERT_NE(entries, std::string::npos) << "no PARAMETERS section in ntpclock-cli.1";
    EXPECT_EQ(section.substr(entries), expected)
        << "ntpclock-cli.1, the entries of its PARAMETERS section, made from the table:\n"
        << expected;
}

TEST(ManualPages, TheSimulatedClocksStartNamesEveryValueInTheTablesOrder) {
    std::string paragraph =
        Between(Page("ntpclock-sim.1"), "It starts with the clock's initial", "Nothing is stored");
    ASSERT_FALSE(paragraph.empty()) << "no list of initial values in ntpclock-sim.1";
    for (char& c : paragraph) c = c == '\n' ? ' ' : c;
    for (std::size_t at; (at = paragraph.find("\\~")) != std::string::npos;) {
        paragraph.replace(at, 2, " ");
    }
    std::size_t from = 0;
    for (const ntp::ParameterRow& row : ntp::kParameters) {
        const std::string named = std::string(row.traceName) + " " + Shown(row);
        std::size_t at = paragraph.find(named, from);
        // The whole value, not the leading digits of a longer one.
        while (at != std::string::npos && at + named.size() < paragraph.size() &&
               std::isdigit(static_cast<unsigned char>(paragraph[at + named.size()]))) {
            at = paragraph.find(named, at + 1);
        }
        ASSERT_NE(at, std::string::npos)
            << "ntpclock-sim.1 names no \"" << named << "\" after the values before it in:\n"
            << paragraph;
        from = at + named.size();
    }
}

}  // namespace
