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

TEST(Cp1251Test, DecodesBytesAboveAscii) {
    EXPECT_EQ(FromCp1251("\xCF\xE0\xF0\xEE\xEB\xFC"), QString::fromUtf8("Пароль"));
    EXPECT_EQ(FromCp1251("\xFF"), QString::fromUtf8("я"));
}

}  // namespace
