#include <navorin/classlib/CodePage.h>

#include <algorithm>
#include <cstdint>

namespace classlib {

namespace {

void AppendUtf16(UnicodeString& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

std::size_t Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

char* PutUtf8(char* out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    char bytes[4];
    out.append(bytes, PutUtf8(bytes, cp));
}

// Hands each code point of text to emit, an unpaired surrogate as U+FFFD.
template <typename Emit>
void ForEachCodePoint(std::u16string_view text, Emit&& emit)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            emit(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            emit(kReplacement);
        } else {
            emit(c);
        }
    }
}

// Hands each code point of the joined lines to emit, line ends as CR and LF. The
// size and the bytes come from this one walk, so they cannot disagree. A NUL or a
// line end is never a surrogate, so no pair spans the end of a line or the text.
template <typename Emit>
void ForEachLinesCodePoint(std::u16string_view text, Emit&& emit)
{
    text = text.substr(0, text.find(u'\0'));
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of(u"\r\n", start), text.size());
        ForEachCodePoint(text.substr(start, end - start), emit);
        emit(U'\r');
        emit(U'\n');
        if (end == text.size()) break;
        start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
}

}  // namespace

std::size_t SystemCodePageLinesSize(std::u16string_view text)
{
    std::size_t size = 0;
    ForEachLinesCodePoint(text, [&](char32_t cp) { size += Utf8Length(cp); });
    return size;
}

void WriteSystemCodePageLines(std::u16string_view text, char* out)
{
    ForEachLinesCodePoint(text, [&](char32_t cp) { out = PutUtf8(out, cp); });
}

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
            i += ok ? k : (k == 0 ? 1 : k);
            continue;
        }
        AppendUtf16(out, cp);
        i += k;
    }
    return out;
}

}  // namespace classlib
