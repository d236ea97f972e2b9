#pragma once
// Clearing memory that held a secret (a password, a frame that carried one): the one wipe of
// every program, a clearing the compiler may not leave out although nothing reads the memory
// after it (explicit_bzero; SecureZeroMemory on Windows).

#include <cstddef>

namespace platform {

void Wipe(void* bytes, std::size_t count) noexcept;

}  // namespace platform
