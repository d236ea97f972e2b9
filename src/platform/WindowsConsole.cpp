/*
 * Connects stdout and stderr to the parent process's console when they have no handle of their
 * own.
 */
#include "platform/WindowsConsole.h"

#include <windows.h>

#include <cstdio>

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
    // Only a stream that had no handle is reopened, so a redirected one keeps its target; without
    // buffering, text appears at once.
    if (!out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!err && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace platform
