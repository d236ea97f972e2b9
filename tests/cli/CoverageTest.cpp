// The parameter table's rows, no more and no fewer, in the tool's profiles and options and in the
// simulated clock's codecs.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "ClockModel.h"
#include "Options.h"
#include "fleet/Parameters.h"
#include "fleet/Profile.h"
#include "protocol/Frames.h"

namespace {

using namespace fleet;
using namespace cli;

// A value of every parameter at the top of its range.
ParameterSet Highest() {
    ParameterSet set;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        set.values[i] = ShapeOf(i) == Shape::Address ? Value{0xFFFFFFFF} : kParameters[i].high;
    }
    return set;
}

TEST(TableCoverage, ProfileKeysAreTheRowsKeys) {
    const ParameterSet set = Highest();
    const QJsonObject json = ParametersToJson(set);
    ASSERT_EQ(static_cast<std::size_t>(json.size()), kParameterCount);
    for (const ParameterInfo& row : kParameters) EXPECT_TRUE(json.contains(row.key)) << row.key;
    EXPECT_EQ(ProfileFromJson(QJsonDocument(json).toJson()), set);
}

TEST(TableCoverage, EachOptionSetsItsRowOnly) {
    const ParameterSet highest = Highest();
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        SCOPED_TRACE(kParameters[i].option);
        EXPECT_EQ(FindParameter(kParameters[i].option), i);
        EXPECT_EQ(FindParameter(kParameters[i].key), i);
        const Config c = ParseCommandLine(
            {"verify", "--host", "127.0.0.1", QStringLiteral("--%1").arg(kParameters[i].option),
             QString::fromStdString(FormatValue(i, *highest.values[i]))});
        EXPECT_EQ(c.values.Count(), 1u);
        EXPECT_EQ(c.values.values[i], highest.values[i]);
    }
}

// The clock takes the tool's payload of every row, at the top of its range, and holds a value
// for exactly the table's letters.
TEST(TableCoverage, TheSimulatedClockTakesEveryRow) {
    ntpsim::ClockModel clock;
    const ParameterSet highest = Highest();
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const ntp::ParameterRow& row = kParameters[i];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(clock.Working(row.command), row.defaultPayload);
        const std::string payload = Payload(i, *highest.values[i]);
        ntpsim::Bytes frame = {ntp::KindByte(row.command, true), '0', '0',
                               static_cast<std::uint8_t>(row.command)};
        frame.insert(frame.end(), payload.begin(), payload.end());
        frame.push_back(ntp::kEndByte);
        EXPECT_FALSE(clock.Respond(ntpsim::SimLink::Serial, frame).reply.empty());
        EXPECT_EQ(clock.Working(row.command), payload);
    }
    for (char letter = 0x21; letter < 0x7F; ++letter) {
        EXPECT_EQ(clock.SetValue(static_cast<ntp::Command>(letter), "0"),
                  ntp::ParameterIndex(letter).has_value())
            << letter;
    }
}

}  // namespace
