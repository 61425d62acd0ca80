/*
 * Settles how TStringList stores, finds, edits and splits strings. LinesOf copies a list into a
 * vector, so one comparison covers count, order and content. Two tables carry the finer rules: one
 * for lookup without regard to case in several scripts, the other for what ends a line when a text
 * is set and how the lines are joined again. Bounds errors are compared by message, because the
 * message carries the offending index.
 */
#include <navorin/classlib/Classes.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navorin::test {
namespace {

using classlib::EListError;
using classlib::TStringList;
using classlib::UnicodeString;
using Lines = std::vector<UnicodeString>;
using namespace std::string_literals;

Lines LinesOf(const TStringList& list)
{
    Lines lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
}

TEST(StringList, KeepsOrderDuplicatesAndEmptyStrings)
{
    TStringList list;
    // Add returns the index of the new item; repeats and empty strings take places of their own.
    EXPECT_EQ(list.Add(u"b"), 0);
    EXPECT_EQ(list.Add(u""), 1);
    EXPECT_EQ(list.Add(u"a"), 2);
    EXPECT_EQ(list.Add(u"b"), 3);
    EXPECT_EQ(list.Add(u""), 4);
    EXPECT_EQ(LinesOf(list), (Lines{u"b", u"", u"a", u"b", u""}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

struct IndexCase {
    UnicodeString sought;
    int expected;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << testing::PrintToString(c.sought); }

class StringListIndexOf : public testing::TestWithParam<IndexCase> {};

TEST_P(StringListIndexOf, FindsFirstMatchIgnoringCase)
{
    TStringList list;
    // The table's expected numbers are positions in this list, so its order matters. "Alpha" at 5
    // is hidden by "alpha" at 0, since the first match wins. The last entry is a surrogate pair,
    // so case has to be compared by code point, not by 16-bit unit.
    for (const char16_t* s : {u"alpha", u"ÉCOLE", u"ΣΟΦΙΑ", u"МОСКВА", u"", u"Alpha", u"Straße", u"𐐀"}) list.Add(s);
    EXPECT_EQ(list.IndexOf(GetParam().sought), GetParam().expected);
}

// The misses show that the whole string must match and accents count: "ecole" does not find
// "ÉCOLE", nor does "alph" find "alpha".
INSTANTIATE_TEST_SUITE_P(Table, StringListIndexOf,
                         testing::Values(IndexCase{u"alpha", 0}, IndexCase{u"ALPHA", 0}, IndexCase{u"école", 1},
                                         IndexCase{u"ÉcOlE", 1}, IndexCase{u"σοφια", 2}, IndexCase{u"москва", 3},
                                         IndexCase{u"", 4}, IndexCase{u"STRAßE", 6}, IndexCase{u"𐐨", 7},
                                         IndexCase{u"ecole", -1}, IndexCase{u"alph", -1}, IndexCase{u"alphas", -1},
                                         IndexCase{u"beta", -1}));

TEST(StringList, IndexOfEmptyListIsMinusOne)
{
    const TStringList list;
    EXPECT_EQ(list.IndexOf(u""), -1);
}

TEST(StringList, OutOfBoundsRaisesListErrorWithIndex)
{
    TStringList list;
    list.Add(u"a");
    list.Add(u"b");
    // Turns an action's outcome into text, with a marker if nothing was thrown. The return type is
    // spelled out because the two returns differ in type.
    const auto messageOf = [](auto&& action) -> UnicodeString {
        try {
            action();
        } catch (const EListError& e) {
            return e.Message();
        }
        return u"<no error>";
    };
    EXPECT_EQ(messageOf([&] { (void)list.Get(5); }), u"List index out of bounds (5)");
    EXPECT_EQ(messageOf([&] { (void)list[-1]; }), u"List index out of bounds (-1)");
    EXPECT_EQ(messageOf([&] { (void)list.Get(2); }), u"List index out of bounds (2)");
    EXPECT_EQ(messageOf([&] { list.Put(2, u"x"); }), u"List index out of bounds (2)");
    EXPECT_EQ(messageOf([&] { list.Delete(-1); }), u"List index out of bounds (-1)");
    // Insert takes an index equal to the count, so with two items 3 is the first one refused,
    // while Get and Put already refuse 2.
    EXPECT_EQ(messageOf([&] { list.Insert(3, u"x"); }), u"List index out of bounds (3)");
    EXPECT_EQ(LinesOf(list), (Lines{u"a", u"b"}));
}

TEST(StringList, PutInsertDeleteEditInPlace)
{
    TStringList list;
    list.Add(u"a");
    list.Add(u"c");
    list.Insert(1, u"b");
    // Three items are present, so index 3 appends. The list then reads a, b, c, d, and Delete(2)
    // takes out "c".
    list.Insert(3, u"d");
    list.Put(0, u"A");
    list.Delete(2);
    EXPECT_EQ(LinesOf(list), (Lines{u"A", u"b", u"d"}));
}

// A text, the lines it should be cut into, and what Text() should give back, which differs from
// the input where line ends differ.
struct CutCase {
    UnicodeString text;
    Lines lines;
    UnicodeString joined;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class StringListSetText : public testing::TestWithParam<CutCase> {};

TEST_P(StringListSetText, CutsIntoLinesAndJoinsWithCrLf)
{
    TStringList list;
    // Old content that must be gone afterwards, since SetText replaces rather than appends.
    list.Add(u"previous content");
    list.SetText(GetParam().text);
    EXPECT_EQ(LinesOf(list), GetParam().lines);
    EXPECT_EQ(list.Text(), GetParam().joined);
}

// CR LF, CR and LF each end a line, but LF followed by CR counts as two ends, so "a\n\rb" has an
// empty line in the middle. An end after the last line adds no further line, and joining puts CR
// LF after each line, the last included. A zero character ends the text: "ab\0cd" gives just "ab".
// Literals with a zero inside need the s suffix, as they would otherwise be cut short before
// reaching the list.
INSTANTIATE_TEST_SUITE_P(
    Table, StringListSetText,
    testing::Values(CutCase{u"", {}, u""}, CutCase{u"abc", {u"abc"}, u"abc\r\n"},
                    CutCase{u"abc\r\n", {u"abc"}, u"abc\r\n"}, CutCase{u"abc\n", {u"abc"}, u"abc\r\n"},
                    CutCase{u"abc\r", {u"abc"}, u"abc\r\n"}, CutCase{u"a\r\nb", {u"a", u"b"}, u"a\r\nb\r\n"},
                    CutCase{u"a\rb", {u"a", u"b"}, u"a\r\nb\r\n"}, CutCase{u"a\nb", {u"a", u"b"}, u"a\r\nb\r\n"},
                    CutCase{u"a\n\rb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
                    CutCase{u"a\r\r\nb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
                    CutCase{u"a\r\n\r\nb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
                    CutCase{u"abc\r\n\r\n", {u"abc", u""}, u"abc\r\n\r\n"}, CutCase{u"\r\n", {u""}, u"\r\n"},
                    CutCase{u"\n\n", {u"", u""}, u"\r\n\r\n"}, CutCase{u"\n\r", {u"", u""}, u"\r\n\r\n"},
                    CutCase{u" a \t\r\n b ", {u" a \t", u" b "}, u" a \t\r\n b \r\n"},
                    CutCase{u"ab\0cd\r\nef"s, {u"ab"}, u"ab\r\n"}, CutCase{u"\0abc"s, {}, u""},
                    CutCase{u"a\r\0\nb"s, {u"a"}, u"a\r\n"}, CutCase{u"a\r\n\0"s, {u"a"}, u"a\r\n"},
                    CutCase{u"ÉCOLE\nσοφια"s, {u"ÉCOLE", u"σοφια"}, u"ÉCOLE\r\nσοφια\r\n"}));

TEST(StringList, TextOfEmptyListIsEmpty)
{
    const TStringList list;
    EXPECT_EQ(list.Text(), u"");
}

}  // namespace
}  // namespace navorin::test
