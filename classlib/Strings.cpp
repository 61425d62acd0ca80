/*
 * Implements string lists and the caseless comparison they search by. TStrings builds Add,
 * IndexOf, Text and SetText on the virtual Count, Get, Insert and Clear, so another list that
 * supplies those gets them too. TStringList keeps its strings in a vector and checks an index
 * before using it.
 */
#include <navorin/classlib/Classes.h>

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace classlib {

namespace {

// Case mapping for all of Unicode, independent of the process locale.
locale_t UnicodeCType()
{
    // Made once, on first use, and kept until the process ends. If C.UTF-8 is missing, the
    // environment's locale is tried; the result is null if that fails too.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

// Needs i < s.size() and moves i on by one unit, or by two for a surrogate pair: D83D DE00 gives
// 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired surrogate is returned as it is.
char32_t NextCodePoint(const UnicodeString& s, std::size_t& i)
{
    const char16_t c = s[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(s[i++]) - 0xDC00);
    }
    return c;
}

char32_t Fold(char32_t cp)
{
    const locale_t loc = UnicodeCType();
    // Without a locale only A to Z are folded, and other letters must match exactly.
    if (!loc) return (cp >= U'A' && cp <= U'Z') ? cp + 32 : cp;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
}

}  // namespace

bool SameText(const UnicodeString& a, const UnicodeString& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Folding maps one code point to one, so "ß" does not equal "ss". The two indexes advance
        // separately, as a pair may face a single unit.
        if (Fold(NextCodePoint(a, i)) != Fold(NextCodePoint(b, j))) return false;
    }
    // Both must be used up, or "ab" would equal "abc".
    return i == a.size() && j == b.size();
}

int TStrings::Add(const UnicodeString& s)
{
    const int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::IndexOf(const UnicodeString& s) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        if (SameText(Get(i), s)) return i;
    }
    return -1;
}

UnicodeString TStrings::Text() const
{
    UnicodeString text;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        text += Get(i);
        text += u"\r\n";
    }
    return text;
}

void TStrings::SetText(const UnicodeString& text)
{
    Clear();
    // Without a NUL, find gives npos, which min cuts down to the length.
    const std::size_t end = std::min(text.find(u'\0'), text.size());
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < end) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            Add(text.substr(start, i - start));
            // Skips the LF of a CR LF so that it does not end a second, empty line: "a\r\nb" gives
            // two lines, while "a\n\nb" gives three.
            if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Adds a last line that has no line end. After "a\r\n" start equals end, so no empty line
    // follows, and an empty text leaves the list empty.
    if (start < end) Add(text.substr(start, end - start));
}

int TStringList::Count() const { return static_cast<int>(items_.size()); }

UnicodeString TStringList::Get(int index) const
{
    if (index < 0 || index >= Count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, const UnicodeString& s)
{
    if (index < 0 || index >= Count()) throw EListError(index);
    items_[static_cast<std::size_t>(index)] = s;
}

void TStringList::Insert(int index, const UnicodeString& s)
{
    // Count() itself is allowed here, unlike in Get, Put and Delete: it appends, which Add relies
    // on.
    if (index < 0 || index > Count()) throw EListError(index);
    items_.insert(items_.begin() + index, s);
}

void TStringList::Delete(int index)
{
    if (index < 0 || index >= Count()) throw EListError(index);
    items_.erase(items_.begin() + index);
}

void TStringList::Clear() { items_.clear(); }

}  // namespace classlib
