/*
 * Checks the conversion between UTF-16 text and UTF-8 bytes in both directions. One table drives
 * encoding and another decoding, each through a parameterized test that makes a single comparison,
 * and a separate test sends text through both conversions. Malformed input on either side is
 * expected to turn into U+FFFD while its neighbours survive.
 */
#include "classlib/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using classlib::FromSystemCodePage;
using classlib::ToSystemCodePage;
using classlib::UnicodeString;
using namespace std::string_literals;

struct EncodeCase {
    UnicodeString text;
    std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the failing case, in
// place of a dump of the struct's bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class CodePageEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(CodePageEncode, GivesUtf8WithoutBom)
{
    EXPECT_EQ(ToSystemCodePage(GetParam().text), GetParam().bytes);
}

// The s suffix keeps the length of the text with a leading nul, which would otherwise end at once.
// Surrogates without a partner each become EF BF BD, so a high one before a valid pair costs only
// itself. "\xBF" and "a" are separate literals because a is a hex digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageEncode,
    testing::Values(EncodeCase{u"", ""}, EncodeCase{u"<p>abc</p>\r\n", "<p>abc</p>\r\n"},
                    EncodeCase{u"\0x"s, "\0x"s}, EncodeCase{u"é", "\xC3\xA9"}, EncodeCase{u"\u07FF", "\xDF\xBF"},
                    EncodeCase{u"\u0800", "\xE0\xA0\x80"}, EncodeCase{u"€", "\xE2\x82\xAC"},
                    EncodeCase{u"\uFEFFa", "\xEF\xBB\xBF" "a"}, EncodeCase{u"\uFFFF", "\xEF\xBF\xBF"},
                    EncodeCase{u"😀", "\xF0\x9F\x98\x80"}, EncodeCase{u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
                    EncodeCase{u"\xD83D" u"x", "\xEF\xBF\xBD" "x"},
                    EncodeCase{u"\xDE00" u"x", "\xEF\xBF\xBD" "x"},
                    EncodeCase{u"a\xD83D", "a\xEF\xBF\xBD"},
                    EncodeCase{u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                    EncodeCase{u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"}));

// Only well-formed text can come back equal: a lone surrogate would return as U+FFFD.
TEST(CodePage, RoundTripsWellFormedText)
{
    for (const UnicodeString& text :
         {UnicodeString(u"plain"), UnicodeString(u"Ünïcödé ÉCOLE σοφια Москва"), UnicodeString(u"日本語のテキスト"),
          UnicodeString(u"😀🎉 mixed 𐐀 text"), UnicodeString(u"\u0001\u007F\u0080\u07FF\u0800\uFFFD\U00010000"),
          u"nul\0inside"s}) {
        EXPECT_EQ(FromSystemCodePage(ToSystemCodePage(text)), text);
    }
}

struct DecodeCase {
    std::string bytes;
    UnicodeString text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << testing::PrintToString(c.bytes); }

class CodePageDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(CodePageDecode, ReplacesMalformedBytesAndKeepsTheRest)
{
    EXPECT_EQ(FromSystemCodePage(GetParam().bytes), GetParam().text);
}

// A sequence cut short gives one U+FFFD, not one for each byte: F0 9F 98 at the end and E2 82
// before x both do.
INSTANTIATE_TEST_SUITE_P(Table, CodePageDecode,
                         testing::Values(DecodeCase{"\xC3\xA9t\xC3\xA9", u"été"}, DecodeCase{"\xC3x", u"\uFFFDx"},
                                         DecodeCase{"\xFFx", u"\uFFFDx"}, DecodeCase{"\x80x", u"\uFFFDx"},
                                         DecodeCase{"a\xF0\x9F\x98", u"a\uFFFD"},
                                         DecodeCase{"\xE2\x82x", u"\uFFFDx"},
                                         DecodeCase{"\xF0\x9F\x98\x80", u"😀"}));

}  // namespace
