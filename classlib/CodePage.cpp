/*
 * Converts text between UTF-16 and UTF-8, which serves as the system code page whatever the
 * locale; malformed input bytes become kReplacement instead of an error.
 */
#include <navorin/classlib/CodePage.h>

#include "classlib/Utf8.h"

#include <cstdint>

namespace classlib {

using namespace utf8;

std::string ToSystemCodePage(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    ForEachCodePoint(text, [&](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

UnicodeString FromSystemCodePage(std::string_view bytes)
{
    UnicodeString out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto byteAt = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    while (i < n) {
        const std::uint8_t b0 = byteAt(i);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            cp = b0 & 0x1Fu;
            // Smallest value that needs this length, so overlong forms are caught below: C0 80
            // decodes to 0, under 0x80.
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            cp = b0 & 0x0Fu;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            cp = b0 & 0x07u;
            min = 0x10000;
        } else {
            // A stray continuation byte or F8 to FF cannot lead a sequence; each costs one
            // replacement.
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        std::size_t k = 1;
        bool ok = true;
        for (; k <= static_cast<std::size_t>(extra); ++k) {
            if (i + k >= n || (byteAt(i + k) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (byteAt(i + k) & 0x3Fu);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            AppendUtf16(out, kReplacement);
            // A broken sequence skips only the bytes before the offending one, which is then read
            // afresh: E2 82 41 gives one replacement, then 'A'. A complete but invalid one, such
            // as ED A0 80, is skipped whole.
            i += ok ? k : (k == 0 ? 1 : k);
            continue;
        }
        AppendUtf16(out, cp);
        i += k;
    }
    return out;
}

}  // namespace classlib
