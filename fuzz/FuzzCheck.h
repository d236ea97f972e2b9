#pragma once
// A property that every input must keep. A broken one aborts, so that libFuzzer keeps the input
// as a crash artifact.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "protocol/SafeText.h"

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

// Nothing that may not be shown, by the one rule of protocol/SafeText.h: what a message may show
// of its input.
inline bool Printable(std::string_view text) {
    return ntp::IsSafeText(text);
}

// A message: one line, not empty, nothing that may not be shown.
inline bool OneLine(std::string_view text) {
    return !text.empty() && Printable(text);
}
