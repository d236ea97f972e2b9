// Windows-1251 texts: the byte of each character, and the byte for characters it cannot hold.
#include <gtest/gtest.h>

#include <string>

#include "platform/Cp1251.h"

namespace {

using platform::FromCp1251;
using platform::ToCp1251;

std::string Hex(const std::string& bytes) {
    std::string out;
    char digits[8];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X",
                      static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

struct CharRow {
    const char* name;
    const char* text;  // UTF-8
    const char* bytes;
};

void PrintTo(const CharRow& row, std::ostream* os) {
    *os << row.name;
}

class Cp1251CharTest : public testing::TestWithParam<CharRow> {};

TEST_P(Cp1251CharTest, EncodesToItsByte) {
    EXPECT_EQ(Hex(ToCp1251(QString::fromUtf8(GetParam().text))), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Cp1251CharTest,
    testing::Values(CharRow{"Latin", "A", "41"}, CharRow{"QuestionMarkStays", "?", "3F"},
                    CharRow{"CyrillicA", "А", "C0"}, CharRow{"CyrillicYaIsTheEndByte", "я", "FF"},
                    CharRow{"Yo", "ё", "B8"}, CharRow{"CapitalYo", "Ё", "A8"},
                    CharRow{"NumeroSign", "№", "B9"}, CharRow{"Euro", "€", "88"},
                    CharRow{"ChineseIsUnmappable", "中", "98"},
                    CharRow{"EmojiIsOneUnmappableByte", "😀", "98"},
                    CharRow{"UnmappableAmongOthers", "a中?b", "61 98 3F 62"},
                    CharRow{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

TEST(Cp1251Test, RussianTextRoundTrips) {
    const QString text = QString::fromUtf8(
        "Настройка NTP-часов: ЁЖЗИЙ ёжзий, «Сохранять в энергонезависимую память» № 1; "
        "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
    const std::string bytes = ToCp1251(text);
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(text.size()));
    EXPECT_EQ(FromCp1251(bytes), text);
}

TEST(Cp1251Test, LoneSurrogateIsUnmappableAndTheNextCharacterIsKept) {
    QString text;
    text += QChar(0xD83D);  // a high surrogate without its pair
    text += u'b';
    EXPECT_EQ(Hex(ToCp1251(text)), "98 62");
}

// The upper half of the code page, byte 0x80 first; 0 for 0x98, the one byte it leaves unassigned.
constexpr char16_t kUpperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Every byte both ways, on each system's converter (Qt's, or the system's code page on Windows):
// the lower half is ASCII, 0xC0-0xFF are А-я, the rest as the code page's table has them.
TEST(Cp1251Test, EveryByteDecodesToItsCharacterAndBack) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue;
        const char16_t expected = b < 0x80    ? static_cast<char16_t>(b)
                                  : b >= 0xC0 ? static_cast<char16_t>(0x0410 + (b - 0xC0))
                                              : kUpperHalf[b - 0x80];
        const std::string byte(1, static_cast<char>(b));
        SCOPED_TRACE(Hex(byte));
        EXPECT_EQ(FromCp1251(byte), QString(QChar(expected)));
        EXPECT_EQ(ToCp1251(QString(QChar(expected))), byte);
    }
}

// The unassigned byte stays the unmappable byte through a round trip, whatever it decodes to.
TEST(Cp1251Test, UnassignedByteStaysUnmappable) {
    EXPECT_EQ(Hex(ToCp1251(FromCp1251("\x98"))), "98");
}

// Characters near the code page's own are not taken for them (no best fit): a Latin a with an
// accent is not 'a', a Ukrainian letter outside the page is not its Russian neighbour.
TEST(Cp1251Test, NoBestFitForNeighbours) {
    EXPECT_EQ(Hex(ToCp1251(QString::fromUtf8("àÄ"))), "98 98");
    EXPECT_EQ(Hex(ToCp1251(QString::fromUtf8("ӑ"))), "98");
}

TEST(Cp1251Test, DecodesBytesAboveAscii) {
    EXPECT_EQ(FromCp1251("\xCF\xE0\xF0\xEE\xEB\xFC"), QString::fromUtf8("Пароль"));
    EXPECT_EQ(FromCp1251("\xFF"), QString::fromUtf8("я"));
}

}  // namespace
