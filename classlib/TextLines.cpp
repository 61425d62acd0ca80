#include "classlib/TextLines.h"

#include "classlib/Utf8.h"

#include <algorithm>

namespace classlib {

namespace {

using namespace utf8;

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

}  // namespace classlib
