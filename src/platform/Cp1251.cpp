#include "platform/Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

namespace platform {

std::string ToCp1251(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // An encoder's error is sticky, and resetting an ICU-based one closes its converter, so a
    // fresh encoder follows every character that failed.
    std::optional<QStringEncoder> encoder;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Surrogate pairs are never in Windows-1251: take both halves as one unmappable character.
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            len = 2;
        if (!encoder) encoder.emplace("windows-1251", QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder->encode(QStringView(text).mid(i, len));
        if (encoder->hasError() || bytes.size() != 1 || (bytes[0] == '?' && text[i] != u'?')) {
            out.push_back(static_cast<char>(0x98));
            encoder.reset();
        } else {
            out.push_back(bytes[0]);
        }
        i += len - 1;
    }
    return out;
}

QString FromCp1251(std::string_view bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace platform
