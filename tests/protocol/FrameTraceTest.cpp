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

// With the password known, its bytes are masked wherever they stand: the second half of a split
// reply, a trailer mark the trace does not know, a piece at either end of the bytes.
struct SecretCase {
    const char* name;
    const char* bytes;
    const char* hex;
};

// The password "abcdefgh" is 61 62 63 64 65 66 67 68.
const SecretCase kSecretCases[] = {
    {"SecondHalfOfASplitReply", "61 62 63 64 65 66 67 68 FF", "******** FF"},
    {"UnknownTrailerMark", "A0 30 30 58 30 30 35 FF 58 61 62 63 64 65 66 67 68 FF",
     "A0 30 30 58 30 30 35 FF 58 ******** FF"},
    {"SplitInsideThePassword", "A0 30 30 5A 2B 30 31 FF 56 61 62 63",
     "A0 30 30 5A 2B 30 31 FF 56 ********"},
    {"RestOfASplitPassword", "64 65 66 67 68 FF", "******** FF"},
    {"PieceWithoutAMark", "A0 30 30 5A 2B 30 31 FF 58 61 62",
     "A0 30 30 5A 2B 30 31 FF 58 ********"},
    {"InTheMiddleOfNoise", "00 13 61 62 63 64 65 66 67 68 13 00", "00 13 ******** 13 00"},
    {"TwiceInOneRead", "61 62 63 64 65 66 67 68 FF 58 61 62 63 64 65 66 67 68 FF",
     "******** FF 58 ******** FF"},
    {"NotThePassword", "A0 30 30 41 62 63 FF", "A0 30 30 41 62 63 FF"},
};

class FrameTraceSecrets : public ::testing::TestWithParam<SecretCase> {};

TEST_P(FrameTraceSecrets, TheKnownPasswordNeverShows) {
    const std::string_view secrets[] = {"abcdefgh", "Nw5!kP"};
    const Bytes bytes = Hex(GetParam().bytes);
    EXPECT_EQ(trace::MaskedHex(bytes, secrets), GetParam().hex);
    const std::string line =
        trace::FormatFrame("t", "udp", "127.0.0.1:80", trace::Direction::Received, bytes, secrets);
    for (const char* part : {"abc", "bcd", "cde", "def", "efg", "fgh", "62 63 64", "65 66 67"}) {
        EXPECT_EQ(line.find(part), std::string::npos) << part << " in " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Trace, FrameTraceSecrets, ::testing::ValuesIn(kSecretCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each masked run of a record shows as its own ********: the bytes around two runs never join.
TEST(FrameTrace, EveryMaskedRunIsMarked) {
    const std::string_view secrets[] = {"abcdefgh"};
    const std::string decoded = trace::Decoded(
        Hex("A0 30 30 41 78 61 62 63 64 65 66 67 68 79 61 62 63 64 65 66 67 68 7A FF"), secrets);
    EXPECT_NE(decoded.find("'x********y********z'"), std::string::npos) << decoded;
}

// What a tracer that is not told the passwords learns from the frames it sends.
TEST(FrameTrace, SecretsOfTheFramesSent) {
    const auto of = [](const char* hex) { return trace::SecretsOf(Hex(hex)); };
    EXPECT_EQ(of("BB 30 30 5A 2B 30 31 FF 56 61 62 63 20 20 20 20 20 FF"),
              std::vector<std::string>{"abc"});
    EXPECT_EQ(of("BD 30 30 50 6E 65 77 31 20 20 20 20 FF 56 61 62 63 20 20 20 20 20 FF"),
              (std::vector<std::string>{"abc", "new1"}));
    EXPECT_EQ(of("BD 30 30 50 6E 65 77 31 20 20 20 20 FF"), std::vector<std::string>{"new1"});
    EXPECT_TRUE(of("A0 30 30 41 FF").empty());
}

}  // namespace
}  // namespace ntp::test
