/*
 * Connects a GUI program to its parent's console and writes UTF-8 text to a stream. WriteText asks
 * the stream's handle whether it is a console: if so, the text goes out as UTF-16 in pieces,
 * otherwise through fwrite.
 */
#include "platform/WindowsConsole.h"

#include <io.h>
#include <windows.h>

#include <QString>
#include <algorithm>

namespace platform {

namespace {
bool Given(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}
}  // namespace

void AttachParentConsole() {
    const bool out = Given(STD_OUTPUT_HANDLE);
    const bool err = Given(STD_ERROR_HANDLE);
    if (out && err) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!err && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

bool WriteText(std::FILE* stream, std::string_view text) {
    const int fd = _fileno(stream);
    const auto handle = reinterpret_cast<HANDLE>(fd >= 0 ? _get_osfhandle(fd) : -1);
    DWORD mode = 0;
    // GetConsoleMode fails for a pipe or a file, which sends them to fwrite; a stream without a
    // descriptor gets there through the -1 above.
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    }
    // What the stream holds goes first, so that the order stays as written.
    std::fflush(stream);
    const QString wide = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const auto* data = reinterpret_cast<const wchar_t*>(wide.utf16());
    // A console takes a limited amount at a time.
    constexpr qsizetype kPiece = 8192;
    for (qsizetype at = 0; at < wide.size();) {
        qsizetype n = std::min(kPiece, wide.size() - at);
        // With 10000 units left n is 8192, or 8191 when the 8192nd is the first half of a pair;
        // the last piece is not shortened.
        if (n < wide.size() - at && wide.at(at + n - 1).isHighSurrogate()) --n;  // a pair whole
        DWORD written = 0;
        if (!WriteConsoleW(handle, data + at, static_cast<DWORD>(n), &written, nullptr) ||
            written == 0) {
            return false;
        }
        // The console may take fewer units than offered; the next round starts after those it
        // took.
        at += written;
    }
    return true;
}

}  // namespace platform
