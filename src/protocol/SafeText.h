#pragma once
// The one rule for showing a text that comes from outside (a user's file or argument, the bytes
// of a clock's reply): what may be shown as it is, and how every other byte is written. The
// table, the messages, JSON, the trace and the simulator's log all show outside text through it.
// Standard C++ only.
//
// Printable ASCII (0x20 to 0x7E) is shown as it is. A text read as UTF-8 also keeps each
// well-formed UTF-8 character that is no C1 control (U+0080 to U+009F); a single-byte text (the
// clock's bytes, Windows-1251) keeps ASCII only. Every other byte, the C0 controls and DEL
// among them, is not shown as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace ntp {

enum class TextBytes { Utf8, SingleByte };

// The number of bytes at text[i] that may be shown as they are: 1 for printable ASCII, the
// length of a well-formed UTF-8 character (Utf8 only), 0 for a byte that may not be shown.
std::size_t ShowableAt(std::string_view text, std::size_t i, TextBytes bytes);

// Whether every byte of the text may be shown as it is (read as UTF-8).
bool IsSafeText(std::string_view text);

// Appends the text with every byte that may not be shown written as \xNN; with
// escapeBackslash a '\' is written as \x5C too, so that the result reads back unambiguously.
void AppendSafeText(std::string& out, std::string_view text, TextBytes bytes = TextBytes::Utf8,
                    bool escapeBackslash = false);
// The text read as UTF-8 on one line, every byte that may not be shown as \xNN.
std::string SafeText(std::string_view text);
// The text as a JSON string, quotes included: the text made safe as SafeText makes it, then '"'
// and '\\' escaped as JSON wants them (what a JSON writer makes of SafeText's result).
void AppendJsonString(std::string& out, std::string_view text);
// A single-byte text with every byte that may not be shown replaced by `substitute` (the
// Russian messages and the trace show the clock's bytes so).
std::string SafeText(std::string_view text, char substitute);

}  // namespace ntp
