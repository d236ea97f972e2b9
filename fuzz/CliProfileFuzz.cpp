// The command-line tool's profile reading on arbitrary bytes: either it refuses with one line
// naming what was wrong (a ValueError), or every value it took is one the parameter allows, and
// the profile written back from those values reads the same.

#include <QByteArray>
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "fleet/Parameters.h"
#include "fleet/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    fleet::ParameterSet set;
    try {
        set = fleet::ProfileFromJson(json);
    } catch (const fleet::ValueError& e) {
        FUZZ_CHECK(OneLine(e.what()));
        return 0;
    }
    FUZZ_CHECK(set.Count() > 0);
    for (std::size_t i = 0; i < fleet::kParameterCount; ++i) {
        if (!set.values[i]) continue;
        const std::string text = fleet::FormatValue(i, *set.values[i]);
        FUZZ_CHECK(fleet::ParseValue(i, text) == *set.values[i]);
        (void)fleet::Payload(i, *set.values[i]);
    }
    const QByteArray again = QJsonDocument(fleet::ParametersToJson(set)).toJson();
    FUZZ_CHECK(fleet::ProfileFromJson(again) == set);
    return 0;
}
