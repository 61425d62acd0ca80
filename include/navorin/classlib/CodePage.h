#pragma once

/// @file
/// The system code page, and UTF-8 to and from the program's strings.

#include <navorin/Export.h>
#include <navorin/classlib/SysUtils.h>

#include <string>
#include <string_view>

namespace classlib {

/// text in the system code page, which is UTF-8 on this platform whatever the
/// process locale: a C/POSIX locale's ASCII would silently corrupt non-ASCII HTML.
/// An unpaired surrogate becomes U+FFFD. No byte-order mark is ever written.
NAVORIN_EXPORT std::string ToSystemCodePage(std::u16string_view text);
/// bytes of the system code page (UTF-8) as the program's string; invalid UTF-8
/// becomes U+FFFD.
NAVORIN_EXPORT UnicodeString FromSystemCodePage(std::string_view bytes);

// UTF-8 into and out of UnicodeString, for the strings a C++ program has at hand:
//   page.WebFormSetFieldValue(0, u"q", classlib::Utf8ToUtf16(argv[1]));
//   std::cout << classlib::Utf16ToUtf8(page.WebContent()) << '\n';
// A std::string or std::string_view may hold NULs, which are kept. Invalid UTF-8
// becomes U+FFFD.

/// text as UTF-8, for std::cout or a file name.
inline std::string Utf16ToUtf8(std::u16string_view text) { return ToSystemCodePage(text); }
/// UTF-8 bytes as the program's string.
inline UnicodeString Utf8ToUtf16(std::string_view bytes) { return FromSystemCodePage(bytes); }
/// A C string of UTF-8 (such as argv[1]) as the program's string; a null pointer gives "".
inline UnicodeString Utf8ToUtf16(const char* bytes)
{
    return bytes ? FromSystemCodePage(std::string_view(bytes)) : UnicodeString();
}
/// A std::string of UTF-8 as the program's string.
inline UnicodeString Utf8ToUtf16(const std::string& bytes) { return FromSystemCodePage(bytes); }

}  // namespace classlib
