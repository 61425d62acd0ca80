#pragma once

#include <navorin/Export.h>
#include <navorin/classlib/SysUtils.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace classlib {

// The system code page is UTF-8 on this platform, whatever the process locale: a
// C/POSIX locale's ASCII would silently corrupt non-ASCII HTML. An unpaired
// surrogate becomes U+FFFD. No byte-order mark is ever written.
NAVORIN_EXPORT std::string ToSystemCodePage(std::u16string_view text);
NAVORIN_EXPORT UnicodeString FromSystemCodePage(std::string_view bytes);

// The same conversions under the names that say what they are.
inline std::string Utf16ToUtf8(std::u16string_view text) { return ToSystemCodePage(text); }
inline UnicodeString Utf8ToUtf16(std::string_view bytes) { return FromSystemCodePage(bytes); }

// The bytes that ToSystemCodePage gives for a string list's Text after its
// SetText(text): every line end (CR LF, a lone CR or LF) becomes CR LF, the first
// NUL ends the text, and a last line without an end gets one. Made in one pass,
// with no lines or joined text in between, since the text may be long.
NAVORIN_EXPORT std::size_t SystemCodePageLinesSize(std::u16string_view text);
// Writes exactly SystemCodePageLinesSize(text) bytes at out.
NAVORIN_EXPORT void WriteSystemCodePageLines(std::u16string_view text, char* out);

}  // namespace classlib
