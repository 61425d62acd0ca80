/*
 * Checks the conversions between UTF-16 text and UTF-8 bytes, then the writer that cuts text into
 * CR LF lines while it encodes. Three tables pin exact results for encoding, decoding and line
 * writing, and plain tests cover round trips and the argument kinds the converters take. For
 * lines, InOnePass asks for the size and then writes into a buffer of that size, while
 * ThroughTheStringList goes through TStringList and encodes afterwards. The two must give the same
 * bytes, on the table's texts and on each text of up to six chosen units.
 */
#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>

#include "classlib/TextLines.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace navorin::test {
namespace {

using classlib::FromSystemCodePage;
using classlib::ToSystemCodePage;
using classlib::UnicodeString;
using namespace std::string_literals;

struct EncodeCase {
    UnicodeString text;
    std::string bytes;
};

// GoogleTest finds this by argument lookup and uses it to describe a failing case; without it the
// struct would be dumped as raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class CodePageEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(CodePageEncode, GivesUtf8WithoutBom) { EXPECT_EQ(ToSystemCodePage(GetParam().text), GetParam().bytes); }

// An unpaired surrogate becomes U+FFFD, the bytes EF BF BD, and the unit after it is still read by
// itself: in D83D D83D DE00 the first half is replaced and the other two join to U+1F600. A
// leading U+FEFF is ordinary text and stays. The literal is split before "a" because a hex escape
// would otherwise swallow that letter as another digit, and the s suffix keeps an embedded NUL.
INSTANTIATE_TEST_SUITE_P(Table, CodePageEncode,
                         testing::Values(EncodeCase{u"", ""}, EncodeCase{u"<p>abc</p>\r\n", "<p>abc</p>\r\n"},
                                         EncodeCase{u"\0x"s, "\0x"s}, EncodeCase{u"é", "\xC3\xA9"},
                                         EncodeCase{u"\u07FF", "\xDF\xBF"}, EncodeCase{u"\u0800", "\xE0\xA0\x80"},
                                         EncodeCase{u"€", "\xE2\x82\xAC"},
                                         EncodeCase{u"\uFEFFa", "\xEF\xBB\xBF"
                                                                "a"},
                                         EncodeCase{u"\uFFFF", "\xEF\xBF\xBF"}, EncodeCase{u"😀", "\xF0\x9F\x98\x80"},
                                         EncodeCase{u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
                                         EncodeCase{u"\xD83D"
                                                    u"x",
                                                    "\xEF\xBF\xBD"
                                                    "x"},
                                         EncodeCase{u"\xDE00"
                                                    u"x",
                                                    "\xEF\xBF\xBD"
                                                    "x"},
                                         EncodeCase{u"a\xD83D", "a\xEF\xBF\xBD"},
                                         EncodeCase{u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                         EncodeCase{u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"}));

TEST(CodePage, RoundTripsWellFormedText)
{
    // Only well-formed text can come back unchanged, since an unpaired surrogate is already
    // replaced on the way out.
    for (const UnicodeString& text :
         {UnicodeString(u"plain"), UnicodeString(u"Ünïcödé ÉCOLE σοφια Москва"), UnicodeString(u"日本語のテキスト"),
          UnicodeString(u"😀🎉 mixed 𐐀 text"), UnicodeString(u"\u0001\u007F\u0080\u07FF\u0800\uFFFD\U00010000"),
          u"nul\0inside"s}) {
        EXPECT_EQ(FromSystemCodePage(ToSystemCodePage(text)), text);
    }
}

TEST(CodePage, Utf8ConversionsTakeTheStringsAProgramHas)
{
    const char* argument = "Z\xC3\xBCrich";
    const char* none = nullptr;
    EXPECT_EQ(classlib::Utf8ToUtf16(argument), u"Zürich");
    // A null pointer counts as empty text.
    EXPECT_EQ(classlib::Utf8ToUtf16(none), u"");
    EXPECT_EQ(classlib::Utf8ToUtf16("a\0b"s), u"a\0b"s) << "a std::string keeps its NUL";
    // The view's length of 3 ends before the exclamation mark, so the length decides, not a
    // terminator.
    EXPECT_EQ(classlib::Utf8ToUtf16(std::string_view("\xE2\x82\xAC!", 3)), u"€");
    EXPECT_EQ(classlib::Utf8ToUtf16("\xFF"), u"\uFFFD");
    const std::string back = classlib::Utf16ToUtf8(u"Zürich €");
    EXPECT_EQ(back, "Z\xC3\xBCrich \xE2\x82\xAC");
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

// A sequence that breaks off gives one U+FFFD for all the bytes read so far, and the byte that
// broke it is decoded afresh: E2 82 followed by x gives one replacement and x, not two
// replacements.
INSTANTIATE_TEST_SUITE_P(Table, CodePageDecode,
                         testing::Values(DecodeCase{"\xC3\xA9t\xC3\xA9", u"été"}, DecodeCase{"\xC3x", u"\uFFFDx"},
                                         DecodeCase{"\xFFx", u"\uFFFDx"}, DecodeCase{"\x80x", u"\uFFFDx"},
                                         DecodeCase{"a\xF0\x9F\x98", u"a\uFFFD"}, DecodeCase{"\xE2\x82x", u"\uFFFDx"},
                                         DecodeCase{"\xF0\x9F\x98\x80", u"😀"}));

// What WebLoadHTML hands the document, made the long way: cut into lines, joined
// with CR LF, then encoded.
std::string ThroughTheStringList(const UnicodeString& text)
{
    classlib::TStringList lines;
    lines.SetText(text);
    return ToSystemCodePage(lines.Text());
}

std::string InOnePass(const UnicodeString& text)
{
    // One byte more than announced, to catch a write past the end.
    std::string bytes(classlib::SystemCodePageLinesSize(text) + 1, '#');
    // The size call and the write must see the same text, because the writer is handed no length
    // for the buffer.
    classlib::WriteSystemCodePageLines(text, bytes.data());
    EXPECT_EQ(bytes.back(), '#') << "wrote past the size it announced";
    // The guard byte is dropped so that the result compares equal to the expected bytes.
    bytes.pop_back();
    return bytes;
}

class CodePageLines : public testing::TestWithParam<EncodeCase> {};

TEST_P(CodePageLines, GiveTheStringListsBytesInOnePass)
{
    // Both routes are held to literal bytes, so a mistake they share would still show.
    EXPECT_EQ(InOnePass(GetParam().text), GetParam().bytes);
    EXPECT_EQ(ThroughTheStringList(GetParam().text), GetParam().bytes);
}

// CR, LF and CR LF each end one line, and a last line without an ending gets one. In "a\r\r\nb"
// the first CR ends "a", the CR LF ends an empty line and "b" is closed at the end, which makes
// three lines. Text stops at the first NUL, so "ab\0cd" yields only "ab". A pair split by a line
// end does not join: each half is replaced on its own line.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageLines,
    testing::Values(EncodeCase{u"", ""}, EncodeCase{u"abc", "abc\r\n"}, EncodeCase{u"abc\r\n", "abc\r\n"},
                    EncodeCase{u"abc\r", "abc\r\n"}, EncodeCase{u"abc\n", "abc\r\n"}, EncodeCase{u"a\nb", "a\r\nb\r\n"},
                    EncodeCase{u"a\rb", "a\r\nb\r\n"}, EncodeCase{u"a\n\rb", "a\r\n\r\nb\r\n"},
                    EncodeCase{u"a\r\r\nb", "a\r\n\r\nb\r\n"}, EncodeCase{u"\n", "\r\n"},
                    EncodeCase{u"\r\n\r\n", "\r\n\r\n"}, EncodeCase{u"a\n\n\nb\n", "a\r\n\r\n\r\nb\r\n"},
                    EncodeCase{u"ab\0cd"s, "ab\r\n"}, EncodeCase{u"\0abc"s, ""}, EncodeCase{u"a\r\0\nb"s, "a\r\n"},
                    EncodeCase{u"\u00e9\u20ac\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n"},
                    EncodeCase{u"\uFEFFa", "\xEF\xBB\xBF"
                                           "a\r\n"},
                    EncodeCase{u"a\xD800z", "a\xEF\xBF\xBDz\r\n"}, EncodeCase{u"a\xDC00", "a\xEF\xBF\xBD\r\n"},
                    EncodeCase{u"\xD83D\n\xDE00", "\xEF\xBF\xBD\r\n\xEF\xBF\xBD\r\n"},
                    EncodeCase{u"\xD83D\r\n\xDE00", "\xEF\xBF\xBD\r\n\xEF\xBF\xBD\r\n"},
                    EncodeCase{u"\xD83D\0\xDE00"s, "\xEF\xBF\xBD\r\n"}, EncodeCase{u"\xD83D", "\xEF\xBF\xBD\r\n"},
                    EncodeCase{u"\xD83D\xD83D\xDE00\r", "\xEF\xBF\xBD\xF0\x9F\x98\x80\r\n"}));

// Every text of up to six units over the units that matter to cutting and
// encoding: line ends, NUL, both halves of a pair, ASCII and a two-byte letter.
TEST(CodePageLines, AgreeWithTheStringListOnEveryShortText)
{
    constexpr std::array<char16_t, 8> units{u'\r', u'\n', u'\0', 0xD83D, 0xDE00, u'a', 0x00E9, 0xFFFF};
    // One string serves the whole recursion; each level appends a unit and takes it off again, so
    // it must be back to its former value when a call returns.
    UnicodeString text;
    std::size_t checked = 0;
    // A lambda cannot name itself, so it receives itself as its first argument.
    const auto visit = [&](const auto& self, std::size_t length) -> void {
        if (InOnePass(text) != ThroughTheStringList(text)) {
            ADD_FAILURE() << testing::PrintToString(text);
            // A mismatch ends this branch, so that its longer texts do not repeat the report. They
            // are not counted either.
            return;
        }
        ++checked;
        if (length == 6) return;
        for (const char16_t u : units) {
            text.push_back(u);
            self(self, length + 1);
            text.pop_back();
        }
    };
    visit(visit, 0);
    // The number of texts is 1 + 8 + 64 and so on up to 8 to the sixth, which is (8^7 - 1) / 7 =
    // 299593.
    EXPECT_EQ(checked, (8u * 8u * 8u * 8u * 8u * 8u * 8u - 1u) / 7u) << "texts of 0 to 6 units";
}

}  // namespace
}  // namespace navorin::test
