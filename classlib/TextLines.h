#pragma once

#include <cstddef>
#include <string_view>

namespace classlib {

// The bytes that ToSystemCodePage gives for a string list's Text after its
// SetText(text): every line end (CR LF, a lone CR or LF) becomes CR LF, the first
// NUL ends the text, and a last line without an end gets one. Made in one pass,
// with no lines or joined text in between, since the text may be long.
std::size_t SystemCodePageLinesSize(std::u16string_view text);
// Writes exactly SystemCodePageLinesSize(text) bytes at out.
void WriteSystemCodePageLines(std::u16string_view text, char* out);

}  // namespace classlib
