// The text conversions under random input. The first byte picks the property; the
// rest is the input, as UTF-8 bytes or as UTF-16 code units (little-endian pairs).
//   0: any bytes decode; well-formed UTF-8 round-trips exactly, and anything else
//      gives U+FFFD where it is malformed and still encodes to well-formed UTF-8.
//   1: any UTF-16 text encodes to well-formed UTF-8 and decodes back to itself,
//      each lone surrogate turned into U+FFFD.
//   2: WebLoadHTML's lines: cut, joined with CR LF, encoded and decoded, then cut
//      again, they give the same lines; encoded in one pass, the same bytes.
// utfcpp serves as the independent judge of what well-formed UTF-8 is.
#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>

#include "classlib/TextLines.h"

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace navorin::test {
namespace {

using classlib::UnicodeString;

void Require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

UnicodeString WithoutLoneSurrogates(const UnicodeString& text)
{
    UnicodeString out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            out += text[i];
            out += text[++i];
        } else {
            out += (IsHigh(text[i]) || IsLow(text[i])) ? u'\uFFFD' : text[i];
        }
    }
    return out;
}

UnicodeString Units(const std::uint8_t* data, std::size_t size)
{
    UnicodeString text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return text;
}

std::vector<UnicodeString> Lines(const classlib::TStrings& list)
{
    std::vector<UnicodeString> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
    return lines;
}

void Bytes(const std::string& bytes)
{
    const UnicodeString text = classlib::FromSystemCodePage(bytes);
    Require(WithoutLoneSurrogates(text) == text, "decoding gives no lone surrogate");
    const std::string again = classlib::ToSystemCodePage(text);
    Require(utf8::is_valid(again.begin(), again.end()), "decoded text encodes to well-formed UTF-8");
    Require(classlib::FromSystemCodePage(again) == text, "decoded text round-trips");
    if (utf8::is_valid(bytes.begin(), bytes.end())) {
        Require(again == bytes, "well-formed UTF-8 round-trips exactly");
        Require(utf8::utf8to16(bytes) == text, "well-formed UTF-8 decodes as utfcpp decodes it");
    } else {
        Require(text.find(u'\uFFFD') != UnicodeString::npos, "malformed UTF-8 gives U+FFFD");
    }
}

void Text(const UnicodeString& text)
{
    const std::string bytes = classlib::ToSystemCodePage(text);
    Require(utf8::is_valid(bytes.begin(), bytes.end()), "encoding gives well-formed UTF-8");
    const UnicodeString expected = WithoutLoneSurrogates(text);
    Require(classlib::FromSystemCodePage(bytes) == expected, "UTF-16 round-trips, lone surrogates as U+FFFD");
    Require(utf8::utf16to8(expected) == bytes, "encodes as utfcpp encodes it");
}

void Lines(const UnicodeString& html)
{
    classlib::TStringList cut;
    cut.SetText(html);
    const std::vector<UnicodeString> lines = Lines(cut);
    for (const UnicodeString& line : lines) {
        Require(line.find_first_of(u"\r\n", 0, 2) == UnicodeString::npos, "no line holds a line end");
        Require(line.find(u'\0') == UnicodeString::npos, "no line holds a NUL");
    }
    const UnicodeString joined = cut.Text();
    Require(joined.empty() == lines.empty(), "only no lines give no text");
    Require(joined.empty() || joined.ends_with(u"\r\n"), "every line ends with CR LF");

    classlib::TStringList again;
    again.SetText(joined);
    Require(Lines(again) == lines, "joined lines cut back into the same lines");

    classlib::TStringList decoded;
    decoded.SetText(classlib::FromSystemCodePage(classlib::ToSystemCodePage(joined)));
    std::vector<UnicodeString> expected;
    for (const UnicodeString& line : lines) expected.push_back(WithoutLoneSurrogates(line));
    Require(Lines(decoded) == expected, "the bytes the document gets hold the same lines");

    std::string onePass(classlib::SystemCodePageLinesSize(html), '\0');
    classlib::WriteSystemCodePageLines(html, onePass.data());
    Require(onePass == classlib::ToSystemCodePage(joined), "the one-pass bytes are the string list's bytes");
}

}  // namespace
}  // namespace navorin::test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t* rest = data + 1;
    const std::size_t n = size - 1;
    switch (data[0] % 3) {
    case 0: navorin::test::Bytes(std::string(reinterpret_cast<const char*>(rest), n)); break;
    case 1: navorin::test::Text(navorin::test::Units(rest, n)); break;
    default: navorin::test::Lines(navorin::test::Units(rest, n)); break;
    }
    return 0;
}
