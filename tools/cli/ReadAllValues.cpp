#include "ReadAllValues.h"

#include <map>

#include "protocol/Conversion.h"
#include "protocol/Errors.h"

namespace cli {

namespace {

// Field names of the decoding, per parameter.
struct Fields {
    const char* names[4];
};
// Addresses: the four octet fields; numbers: the one field; times of day: hours, minutes, seconds.
const Fields kFields[kParameterCount] = {
    {{"Egate1", "Egate2", "Egate3", "Egate4"}},
    {{"Emask1", "Emask2", "Emask3", "Emask4"}},
    {{"Eclk1", "Eclk2", "Eclk3", "Eclk4"}},
    {{"Esvr1", "Esvr2", "Esvr3", "Esvr4"}},
    {{"CBSecErr"}},
    {{"Esync"}},
    {{"Edcf"}},
    {{"CBTzone"}},
    {{"CSpinEHDT", "CSpinEMDT", "CSpinESDT"}},
    {{"CSpinEHNT", "CSpinEMNT", "CSpinESNT"}},
    {{"CBTimeInt"}},
    {{"CBDateInt"}},
};

// How an item index of the combo lists maps back to its value.
std::int64_t ItemValue(std::size_t index, std::int32_t item) {
    switch (kParameters[index].command) {
        case ntp::Command::SecondCorrection:
            return std::int64_t{item} - 99;
        case ntp::Command::TimeZone:
            return std::int64_t{item} - 12;
        default:
            return item;
    }
}

}  // namespace

ParameterSet ValuesFromDecoding(const ntp::ReadAllDecoding& decoding) {
    std::map<std::string, const ntp::FieldAssignment*> byField;
    for (const ntp::FieldAssignment& a : decoding.assignments) byField[a.field] = &a;
    const auto field = [&](std::size_t index, int n) -> const ntp::FieldAssignment& {
        const auto it = byField.find(kFields[index].names[n]);
        if (it == byField.end()) {
            throw ValueError(std::string(kParameters[index].key) + ": missing from the reply");
        }
        return *it->second;
    };
    if (decoding.error) {
        throw ValueError("the reply holds '" + decoding.error->Text() + "' where a number belongs");
    }
    ParameterSet set;
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        try {
            switch (kParameters[i].shape) {
                case ParameterInfo::Shape::Address: {
                    Value v = 0;
                    for (int n = 0; n < 4; ++n) {
                        const std::string& text = field(i, n).text;
                        const std::int32_t octet = ntp::StrToInt(text);
                        if (text.empty() || octet < 0 || octet > 255)
                            throw ntp::ConversionError(text);
                        v = v << 8 | octet;
                    }
                    set.values[i] = v;
                    break;
                }
                case ParameterInfo::Shape::TimeOfDay:
                    set.values[i] = Value{field(i, 0).value} * 3600 + field(i, 1).value * 60 +
                                    field(i, 2).value;
                    break;
                case ParameterInfo::Shape::Number: {
                    const ntp::FieldAssignment& a = field(i, 0);
                    set.values[i] = a.kind == ntp::FieldAssignment::Kind::Text
                                        ? ntp::StrToInt(a.text)
                                        : ItemValue(i, a.value);
                    break;
                }
            }
        } catch (const ntp::ConversionError& e) {
            throw ValueError(std::string(kParameters[i].key) + ": '" + e.Text() +
                             "' in the reply is not a value");
        }
    }
    return set;
}

}  // namespace cli
