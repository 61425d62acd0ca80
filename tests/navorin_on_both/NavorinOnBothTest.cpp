/*
 * Runs one set of cases against whichever backend the test parameter makes. A case calls show()
 * first, because nav() has no object to return until then, and drives the page through nav(). What
 * TNavorin reports is compared with the fixture's contents, and a write is checked again through
 * backend().documentValue(), which does not pass through TNavorin. The expected literals repeat
 * what the page fixtures hold, so the two have to change together.
 */
#include "tests/navorin_on_both/NavorinOnBothSuite.h"
#include "tests/support/StringItems.h"
#include <navorin/classlib/SysUtils.h>

#include <functional>
#include <optional>

namespace navorin::test {
namespace {

using S = std::vector<UnicodeString>;

// Only a classlib::Exception is turned into its message; any other type passes through and fails
// the case by itself. When f raises nothing, ADD_FAILURE records it without leaving the function,
// which a fatal assertion could not do in a function that returns a value.
template <typename F>
UnicodeString RaisedMessage(F&& f)
{
    try {
        f();
    } catch (const classlib::Exception& e) {
        return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

bool Contains(const UnicodeString& haystack, const UnicodeString& needle)
{
    return haystack.find(needle) != UnicodeString::npos;
}

TEST_P(NavorinOnBackend, FormNamesOfThreeFormsSecondUnnamedAccumulate)
{
    ASSERT_TRUE(show(ThreeFormsSecondUnnamed()));
    nav().WebFormNames();
    EXPECT_EQ(Items(nav().Forms()), (S{u"one", u"", u"three"}));
    // Names are appended to what the list already holds, so a second call turns three entries into
    // six. WebLinks, by contrast, replaces its list.
    nav().WebFormNames();
    EXPECT_EQ(Items(nav().Forms()), (S{u"one", u"", u"three", u"one", u"", u"three"}));
    EXPECT_TRUE(nav().WebFormGet(2));
    EXPECT_FALSE(nav().WebFormGet(3));
}

TEST_P(NavorinOnBackend, FormFieldsGivesNamesThenTheButtonsIdThenEmpty)
{
    ASSERT_TRUE(show(FieldsPage()));
    nav().WebFormFields(u"fields");
    // One entry for each of form 0's five elements: three names, then btn by its id for want of a
    // name, then an empty string for the input with neither.
    EXPECT_EQ(Items(nav().Fields()), (S{u"q", u"sel", u"ta", u"btn", u""}));
    EXPECT_EQ(nav().WebFormFieldValue(0, u"sel"), u"b");
    EXPECT_EQ(nav().WebFormFieldValue(0, u"ta"), u"area");
}

TEST_P(NavorinOnBackend, FormFieldsWithANameNoFormBearsGathersFormZero)
{
    ASSERT_TRUE(show(FieldsPage()));
    for (const char16_t* name : {u"nowhere", u"Fields", u""}) {
        SCOPED_TRACE(::testing::PrintToString(std::u16string(name)));
        // Emptied in each round, so that the five entries can only come from this call and not
        // from the name tried before.
        nav().Fields().Clear();
        nav().WebFormFields(name);
        EXPECT_EQ(Items(nav().Fields()), (S{u"q", u"sel", u"ta", u"btn", u""}));
    }
}

struct TextCase {
    const char* name;
    const char16_t* text;
};

// The texts go into one field in this order, so the empty one comes last and has to wipe out a
// value that is there. Each emoji is two UTF-16 units, which must not be split or replaced on the
// way.
const TextCase kTexts[] = {
    {"plain", u"plain words"},
    {"quotes", u"say \"hi\" and 'there'"},
    {"markup", u"<b>&amp;</b> & < > &lt;"},
    {"letters", u"caf\u00e9 \u00f1and\u00fa \u4e2d\u6587 \u03a9\u03bb\u03c6\u03b1"},
    {"emoji", u"\U0001F600 smile \U0001F44D"},
    {"everything", u"\"<\u00e9&\U0001F600>\""},
    {"empty", u""},
};

TEST_P(NavorinOnBackend, SetFieldValueReadsBackExactlyAndReachesTheDocument)
{
    ASSERT_TRUE(show(FieldsPage()));
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        nav().WebFormSetFieldValue(0, u"q", c.text);
        EXPECT_EQ(nav().WebFormFieldValue(0, u"q"), c.text);
        // The read above could be satisfied by a value that TNavorin merely remembered; this one
        // shows that the document itself holds it.
        EXPECT_EQ(backend().documentValue(0, u"q"), std::optional<std::u16string>(c.text));
    }
    EXPECT_EQ(backend().documentValue(0, u"ta"), std::optional<std::u16string>(u"area"));
    EXPECT_EQ(nav().WebFormFieldValue(0, u"sel"), u"b");
}

TEST_P(NavorinOnBackend, MissingFieldNameReadsEmptyAndChangesNothing)
{
    ASSERT_TRUE(show(FieldsPage()));
    ASSERT_EQ(backend().documentValue(0, u"nope"), std::nullopt);
    EXPECT_EQ(nav().WebFormFieldValue(0, u"nope"), u"");
    EXPECT_NO_THROW(nav().WebFormSetFieldValue(0, u"nope", u"x"));
    EXPECT_EQ(backend().documentValue(0, u"nope"), std::nullopt);
    const std::pair<const char16_t*, const char16_t*> fields[] = {{u"q", u"start"}, {u"sel", u"b"}, {u"ta", u"area"}};
    for (const auto& [name, value] : fields) {
        EXPECT_EQ(nav().WebFormFieldValue(0, name), value);
        EXPECT_EQ(backend().documentValue(0, name), std::optional<std::u16string>(value));
    }
    EXPECT_EQ(nav().WebFormFieldValue(0, u"btn"), u"") << "a button is none of the three kinds";
}

struct MissingFormCase {
    const char* name;
    std::function<void(navorin::TNavorin&)> run;
    const char16_t* message;
};

TEST_P(NavorinOnBackend, MissingFormRaisesNamingItsNumberAndChangesNothing)
{
    ASSERT_TRUE(show(FieldsPage()));
    // The page has forms 0 and 1, so 2 is the first number past the end, 3 lies further out and -1
    // lies before the start.
    const MissingFormCase cases[] = {
        {"read", [](navorin::TNavorin& n) { (void)n.WebFormFieldValue(3, u"q"); }, u"Form 3 not found"},
        {"write", [](navorin::TNavorin& n) { n.WebFormSetFieldValue(3, u"q", u"x"); }, u"Form 3 not found"},
        {"negative", [](navorin::TNavorin& n) { n.WebFormSetFieldValue(-1, u"q", u"x"); }, u"Form -1 not found"},
        {"submit", [](navorin::TNavorin& n) { n.WebFormSubmit(2); }, u"Form 2 not found"},
    };
    for (const MissingFormCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaisedMessage([&] { c.run(nav()); }), c.message);
    }
    EXPECT_EQ(backend().documentValue(0, u"q"), std::optional<std::u16string>(u"start"));
    EXPECT_EQ(nav().WebFormFieldValue(0, u"q"), u"start");
}

struct OtherElementCase {
    int form;
    const char16_t* name;  // found by name or, failing that, by id
    const char16_t* value;
};

TEST_P(NavorinOnBackend, ElementOfAnotherTagReadsEmptyAndWriteChangesNothing)
{
    ASSERT_TRUE(show(FieldsPage()));
    const OtherElementCase cases[] = {
        {1, u"out", u"shown"}, {1, u"named", u"pressed"}, {1, u"plain", u"kept"}, {0, u"btn", u""}};
    for (const OtherElementCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::u16string(c.name)));
        // Without this check a misspelt name would pass too, since a missing element also reads
        // empty and ignores a write.
        ASSERT_EQ(backend().documentValue(c.form, c.name), std::optional<std::u16string>(c.value))
            << "the page holds the element";
        EXPECT_EQ(nav().WebFormFieldValue(c.form, c.name), u"");
        EXPECT_NO_THROW(nav().WebFormSetFieldValue(c.form, c.name, u"changed"));
        EXPECT_EQ(backend().documentValue(c.form, c.name), std::optional<std::u16string>(c.value));
    }
}

TEST_P(NavorinOnBackend, PageWithoutFormsHasNoNamesAndNoFormZero)
{
    ASSERT_TRUE(show(NoFormsPage()));
    nav().WebFormNames();
    EXPECT_EQ(nav().Forms().Count(), 0);
    EXPECT_FALSE(nav().WebFormGet(0));
    // No form bears the name, so the call falls back to form zero, which this page lacks as well;
    // the message therefore names form 0.
    EXPECT_EQ(RaisedMessage([&] { nav().WebFormFields(u""); }), u"Form 0 not found");
    EXPECT_EQ(nav().Fields().Count(), 0);
    EXPECT_EQ(RaisedMessage([&] { (void)nav().WebFormFieldValue(0, u"q"); }), u"Form 0 not found");
}

TEST_P(NavorinOnBackend, LinksInDocumentOrderWithDuplicatesAndNotDoubled)
{
    ASSERT_TRUE(show(LinksPage()));
    nav().Links().Add(u"stale");
    // Five anchors give four links: the one without an href is left out, while the repeated
    // address stays. The stale entry must be gone after the first call, and the second call must
    // not make eight.
    const S expected{u"http://example.test/a", u"http://example.test/b?x=1&y=2", u"http://example.test/a",
                     u"https://example.test/c#section"};
    nav().WebLinks();
    EXPECT_EQ(Items(nav().Links()), expected);
    nav().WebLinks();
    EXPECT_EQ(Items(nav().Links()), expected);
}

TEST_P(NavorinOnBackend, LinksOfAPageWithoutLinksEmptyTheList)
{
    ASSERT_TRUE(show(ThreeFormsSecondUnnamed()));
    nav().Links().Add(u"stale");
    nav().WebLinks();
    EXPECT_EQ(nav().Links().Count(), 0);
}

TEST_P(NavorinOnBackend, HtmlCodeIsTheBodyAndContentItsText)
{
    const PageFixture page = TextPage();
    ASSERT_TRUE(show(page));
    EXPECT_EQ(nav().WebHTMLCode(), RenderBody(page));
    const UnicodeString text = nav().WebContent();
    for (const std::u16string& paragraph : ParagraphTexts(page)) {
        EXPECT_TRUE(Contains(text, paragraph)) << ::testing::PrintToString(text);
    }
    // The search is for "<p" and not for "<" alone, because the first paragraph's own text
    // contains "<tags>" and the body's text rightly shows it.
    EXPECT_FALSE(Contains(text, u"<p")) << ::testing::PrintToString(text);
    EXPECT_FALSE(Contains(text, u"hidden-in-a-field")) << "a field's value is not body text";
}

}  // namespace
}  // namespace navorin::test
