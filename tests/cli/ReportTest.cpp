// The results' JSON as ntpclock-cli writes it: the bytes of --json (indented) and of a
// --json-lines object (compact), as the JSON document of Qt gave them before they were streamed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fleet/Profile.h"
#include "fleet/Report.h"

namespace {

using namespace fleet;

// An unknown key has no index to give: value() throws, so a misspelt name fails the test instead
// of picking another parameter.
std::size_t Index(const char* key) {
    return FindParameter(key).value();
}

// What a writer gave to a file.
template <typename Write>
std::string Written(Write write) {
    std::FILE* file = std::tmpfile();
    write(file);
    // The file began empty, so the position after the last write is the number of bytes written;
    // it has to be taken before the rewind.
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    // The stream turns from writing to reading here, which C allows only after a flush or a
    // repositioning.
    std::rewind(file);
    // Cut to what was really read, so a short read shows up as missing text and not as trailing
    // zero bytes.
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

TargetResult Read() {
    TargetResult r;
    r.target = "127.0.0.1:80";
    r.kind = ResultKind::Ok;
    r.values = ParameterSet{};
    // An address is one number with its first octet highest: 0x0A000001 is 10.0.0.1.
    r.values->values[Index("gateway")] = 0x0A000001;
    // Seconds since midnight: 28800 + 30 = 28830, written as 08:00:30.
    r.values->values[Index("day_time")] = 8 * 3600 + 30;
    r.values->values[Index("sync_period_s")] = 600;
    return r;
}

TargetResult Differ() {
    TargetResult r;
    r.target = "c:1";
    r.kind = ResultKind::Differ;
    r.detail = "2 differ";
    // Each entry is the parameter, the clock's value, then the expected one, which is written
    // under the key in expectedName. sync_period_s stands first here but gateway comes first in
    // the JSON, so the order of the keys is not that of this list.
    r.differences = {{Index("sync_period_s"), 3, 4}, {Index("gateway"), 0x0A000002, 0x0A000003}};
    r.expectedName = "written";
    return r;
}

// The nine parameters that Read() leaves unset, and its empty detail, have no key in the output.
TEST(ResultsJson, TheArrayIsIndentedWithKeysInOrder) {
    EXPECT_EQ(Written([](std::FILE* f) {
                  WriteJson(f, {Read(), Differ()});
              }),
              "[\n"
              "    {\n"
              "        \"parameters\": {\n"
              "            \"day_time\": \"08:00:30\",\n"
              "            \"gateway\": \"10.0.0.1\",\n"
              "            \"sync_period_s\": 600\n"
              "        },\n"
              "        \"result\": \"ok\",\n"
              "        \"target\": \"127.0.0.1:80\"\n"
              "    },\n"
              "    {\n"
              "        \"detail\": \"2 differ\",\n"
              "        \"differences\": {\n"
              "            \"gateway\": {\n"
              "                \"clock\": \"10.0.0.2\",\n"
              "                \"written\": \"10.0.0.3\"\n"
              "            },\n"
              "            \"sync_period_s\": {\n"
              "                \"clock\": 3,\n"
              "                \"written\": 4\n"
              "            }\n"
              "        },\n"
              "        \"result\": \"differ\",\n"
              "        \"target\": \"c:1\"\n"
              "    }\n"
              "]\n");
    EXPECT_EQ(Written([](std::FILE* f) { WriteJson(f, {}); }), "[\n]\n");
}

TEST(ResultsJson, ALineIsCompactAndItsTextsEscaped) {
    TargetResult none;
    none.target = "clock\"\xff:81";  // a byte that is no UTF-8 is \xNN, as the manual says
    none.kind = ResultKind::NoAnswer;
    none.detail = "read-all: no reply\x01 \"x\"\t";
    EXPECT_EQ(Written([&](std::FILE* f) { WriteJsonLine(f, none); }),
              "{\"detail\":\"read-all: no reply\\\\x01 \\\"x\\\"\\\\x09\",\"result\":\"no_answer\","
              "\"target\":\"clock\\\"\\\\xFF:81\"}\n");
    // UTF-8 stays as it is beside them; a C1 control in UTF-8 is escaped too.
    none.target = "\xd0\xad\xc2\x85\xe2\x82:81";
    // An empty detail drops its key altogether. In the target, D0 AD is a whole character and
    // stays, C2 85 is the control U+0085, and E2 82 lacks its third byte, so both of its bytes are
    // escaped singly.
    none.detail.clear();
    EXPECT_EQ(
        Written([&](std::FILE* f) { WriteJsonLine(f, none); }),
        "{\"result\":\"no_answer\",\"target\":\"\xd0\xad\\\\xC2\\\\x85\\\\xE2\\\\x82:81\"}\n");
    EXPECT_EQ(Written([](std::FILE* f) { WriteJsonLine(f, Differ()); }),
              "{\"detail\":\"2 differ\",\"differences\":{\"gateway\":{\"clock\":\"10.0.0.2\","
              "\"written\":\"10.0.0.3\"},\"sync_period_s\":{\"clock\":3,\"written\":4}},"
              "\"result\":\"differ\",\"target\":\"c:1\"}\n");
}

}  // namespace
