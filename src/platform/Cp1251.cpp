#include "platform/Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

std::string ToCp1251(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Surrogate pairs are never in Windows-1251: take both halves as one unmappable character.
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) len = 2;
        const QByteArray bytes = encoder.encode(QStringView(text).mid(i, len));
        if (encoder.hasError() || bytes.size() != 1 || (bytes[0] == '?' && text[i] != u'?')) {
            out.push_back(static_cast<char>(0x98));
            encoder.resetState();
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
