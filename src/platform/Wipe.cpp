/*
 * Zeroes a block in place with the platform's own call; null or a zero count does nothing.
 */
#include "platform/Wipe.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <string.h>
#endif

namespace platform {

void Wipe(void* bytes, std::size_t count) noexcept {
    if (bytes == nullptr || count == 0) return;
#ifdef _WIN32
    SecureZeroMemory(bytes, count);
#else
    explicit_bzero(bytes, count);
#endif
}

}  // namespace platform
