#include "platform/WindowsConsole.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

UINT consoleCodePage = 0;  // the console's own, while it reads UTF-8

bool Given(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return Given(which) && GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

void RestoreCodePage() {
    SetConsoleOutputCP(consoleCodePage);
}

// The console this process is attached to reads UTF-8 until the program ends.
void SwitchToUtf8() {
    if (consoleCodePage != 0) return;
    const UINT own = GetConsoleOutputCP();
    if (own == 0 || own == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    consoleCodePage = own;
    std::atexit(RestoreCodePage);
}

}  // namespace

void AttachParentConsole() {
    const bool out = Given(STD_OUTPUT_HANDLE);
    const bool err = Given(STD_ERROR_HANDLE);
    if (out && err) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!err && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
    SwitchToUtf8();
}

void UseUtf8Console() {
    if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE)) SwitchToUtf8();
}

}  // namespace platform
