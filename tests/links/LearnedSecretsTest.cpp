// The passwords a tracer learns from the frames it sees go out: each kept once, however many
// come (the store grows without leaving a copy behind), and all of them masked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/TracedTransports.h"

namespace {

// A LAN save of the sync period with password in its trailer.
std::vector<std::uint8_t> FrameWith(const std::string& password) {
    std::vector<std::uint8_t> frame = {0xBB, '0', '0', 'N', '0', '3', '6', '0', '0', 0xFF, 'V'};
    for (std::size_t i = 0; i < 8; ++i) {
        frame.push_back(static_cast<std::uint8_t>(i < password.size() ? password[i] : ' '));
    }
    frame.push_back(0xFF);
    return frame;
}

TEST(LearnedSecrets, EachPasswordSeenIsKeptOnceThroughTheStoresGrowth) {
    links::LearnedSecrets learned;
    std::vector<std::string> passwords;
    for (int i = 0; i < 40; ++i) passwords.push_back("pw#" + std::to_string(i));
    for (int round = 0; round < 2; ++round) {
        for (const std::string& p : passwords) {
            const std::vector<std::uint8_t> frame = FrameWith(p);
            learned.Learn(frame.data(), frame.size());
        }
    }
    const std::vector<std::string_view> held = learned.Held();
    ASSERT_EQ(held.size(), passwords.size());
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i], passwords[i]);
}

}  // namespace
