// The small rules every program takes from the core: outside text made safe to show.

#include <gtest/gtest.h>

#include <string>

#include "protocol/SafeText.h"

namespace ntp {
namespace {

// Read as UTF-8: letters of any script stay; C0, DEL, C1 (single or in UTF-8) and bytes that are
// no well-formed UTF-8 become \xNN. A single-byte text keeps ASCII only.
TEST(SafeTextTest, EachByteThatMayNotBeShownIsWrittenAsHex) {
    const struct {
        std::string text;
        const char* utf8;
        const char* singleByte;   // \xNN, '\' as \x5C
        const char* substituted;  // '?'
    } cases[] = {
        {"plain 1.2.3.4", "plain 1.2.3.4", "plain 1.2.3.4", "plain 1.2.3.4"},
        {"", "", "", ""},
        {std::string("nul\0end", 7), "nul\\x00end", "nul\\x00end", "nul?end"},
        {"tab\tlf\n", "tab\\x09lf\\x0A", "tab\\x09lf\\x0A", "tab?lf?"},
        {"\x1b[31m", "\\x1B[31m", "\\x1B[31m", "?[31m"},
        {"del \x7f~", "del \\x7F~", "del \\x7F~", "del ?~"},
        {"csi \xc2\x9b", "csi \\xC2\\x9B", "csi \\xC2\\x9B", "csi ??"},
        {"bare \x9b", "bare \\x9B", "bare \\x9B", "bare ?"},
        {"\xd0\x9d\xd0\xa2", "\xd0\x9d\xd0\xa2", "\\xD0\\x9D\\xD0\\xA2", "????"},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80",
         "\\xE2\\x82\\xAC \\xF0\\x9F\\x98\\x80", "??? ????"},
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0", "nbsp \\xC2\\xA0", "nbsp ??"},
        {"cut \xe2\x82", "cut \\xE2\\x82", "cut \\xE2\\x82", "cut ??"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF", "overlong \\xC0\\xAF", "overlong ??"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80", "surrogate \\xED\\xA0\\x80",
         "surrogate ???"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xF4\\x90\\x80\\x80", "beyond \\xF4\\x90\\x80\\x80",
         "beyond ????"},
        {"cp1251 \xcd\xd2\xcf", "cp1251 \\xCD\\xD2\\xCF", "cp1251 \\xCD\\xD2\\xCF", "cp1251 ???"},
        {"back\\x1B", "back\\x1B", "back\\x5Cx1B", "back\\x1B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeText(c.text), c.utf8) << c.utf8;
        std::string single = "[";
        AppendSafeText(single, c.text, TextBytes::SingleByte, true);
        EXPECT_EQ(single, std::string("[") + c.singleByte) << c.utf8;
        EXPECT_EQ(SafeText(c.text, '?'), c.substituted) << c.utf8;
        EXPECT_EQ(IsSafeText(c.text), c.text == c.utf8) << c.utf8;
        EXPECT_TRUE(IsSafeText(SafeText(c.text))) << c.utf8;
    }
}

}  // namespace
}  // namespace ntp
