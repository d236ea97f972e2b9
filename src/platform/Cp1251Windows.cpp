// Windows-1251 on Windows: the system's code-page functions. Qt built without ICU has no
// "windows-1251" converter there (every character would become unmappable).
#include <windows.h>

#include "platform/Cp1251.h"

namespace platform {

namespace {
constexpr UINT kCodePage = 1251;
constexpr char kUnmappable = static_cast<char>(0x98);
}  // namespace

std::string ToCp1251(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const auto* units = reinterpret_cast<const wchar_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Surrogates are never in Windows-1251: a pair is taken whole, as one unmappable
        // character, and so is a lone half.
        if (text[i].isSurrogate()) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            out.push_back(kUnmappable);
            continue;
        }
        char byte = 0;
        BOOL usedDefault = FALSE;
        // No best fit: a character without its own byte must not pass for a similar one.
        const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units + i, 1, &byte, 1,
                                          nullptr, &usedDefault);
        out.push_back(n == 1 && !usedDefault ? byte : kUnmappable);
    }
    return out;
}

QString FromCp1251(std::string_view bytes) {
    if (bytes.empty()) return QString();
    const int size = static_cast<int>(bytes.size());
    // Every byte of the code page is one UTF-16 unit.
    QString text(size, Qt::Uninitialized);
    const int n = MultiByteToWideChar(kCodePage, 0, bytes.data(), size,
                                      reinterpret_cast<wchar_t*>(text.data()), size);
    text.resize(n > 0 ? n : 0);
    return text;
}

}  // namespace platform
