// The frame trace hides password fields wherever they stand in the bytes of one line: a serial
// read may hold noise before a reply, or two replies, and a datagram may be cut short.
#include <gtest/gtest.h>

#include "Bytes.h"
#include "protocol/FrameTrace.h"

namespace ntp::test {
namespace {

struct MaskCase {
    const char* name;
    const char* bytes;
    const char* hex;  // MaskedHex of the bytes
};

// The password "pw!" padded to "pw!     " is 70 77 21 20 20 20 20 20.
const MaskCase kMaskCases[] = {
    {"PasswordCommandAtTheStart", "BD 30 30 50 70 77 21 20 20 20 20 20 FF",
     "BD 30 30 50 ******** FF"},
    {"NoiseBeforeThePasswordEcho", "00 13 A0 30 30 50 70 77 21 20 20 20 20 20 FF",
     "00 13 A0 30 30 50 ******** FF"},
    {"TrailerOfTheFirstOfTwoReplies",
     "A0 30 30 4E 30 30 31 32 30 FF 56 70 77 21 20 20 20 20 20 FF A0 30 30 5A 2B 30 30 FF",
     "A0 30 30 4E 30 30 31 32 30 FF 56 ******** FF A0 30 30 5A 2B 30 30 FF"},
    {"RefusedTrailer", "A0 30 30 5A 2B 30 30 FF 45 70 77 21 20 20 20 20 20 FF",
     "A0 30 30 5A 2B 30 30 FF 45 ******** FF"},
    {"PasswordCutShort", "BD 30 30 50 70 77", "BD 30 30 50 ********"},
    {"TrailerCutShort", "BB 30 30 4E 30 30 31 32 30 FF 56 70 77 21",
     "BB 30 30 4E 30 30 31 32 30 FF 56 ********"},
    {"NoPasswordField", "A0 30 30 41 FF", "A0 30 30 41 FF"},
};

class FrameTraceMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(FrameTraceMask, HidesEveryPasswordByte) {
    const Bytes bytes = Hex(GetParam().bytes);
    EXPECT_EQ(trace::MaskedHex(bytes), GetParam().hex);
    const std::string line =
        trace::FormatFrame("t", "serial", "", trace::Direction::Received, bytes);
    EXPECT_EQ(line.find("pw!"), std::string::npos) << line;
    EXPECT_EQ(line.find("70 77 21"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Trace, FrameTraceMask, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ntp::test
