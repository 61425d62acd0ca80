#pragma once

// UTF-8 and UTF-16 for assertions and messages, converted as the class library
// converts; no Qt, so the test double and the engine tests say it alike.

#include <navorin/classlib/CodePage.h>

#include <string>

namespace navorin::test {

inline std::u16string U16(const std::string& utf8) { return classlib::Utf8ToUtf16(utf8); }
inline std::string Utf8(const std::u16string& text) { return classlib::Utf16ToUtf8(text); }

}  // namespace navorin::test
