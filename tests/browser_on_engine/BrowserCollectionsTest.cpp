// A collection's items, chosen by position, name or id, and the links, with the
// facts its answer leaves out fetched when read.
#include "tests/browser_on_engine/DocumentFixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace navorin::test {
namespace {

// Loads small pages from the test server and reads them through the collection interfaces, so what
// is checked is the path from page to COM answer. One part looks items up by position, name or id
// and expects a miss to be a successful call with a null result. Another walks the links and
// compares tags and resolved addresses in page order. The last keeps its reads in lambdas, run one
// after another once the table is built, so members are asked for only after their item was found.
// The page must be loaded before a collection is taken from it.
TEST_F(BrowserDocument, CollectionItemSelectsByPositionNameOrId)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    struct Case {
        const char* label;
        com::VARIANT name;
        com::VARIANT index;
        const char16_t* expectedId;  // nullptr: no element
    };
    // The page has two forms, so position 2 is the first one past the end. The second row passes
    // an index of 0 with its position and still expects the second form, so that argument must not
    // disturb a lookup by position.
    const Case cases[] = {
        {"position 0", Position(0), kNoIndex, u"f1"},
        {"position 1", Position(1), Position(0), u"second"},
        {"position past the end", Position(2), kNoIndex, nullptr},
        {"negative position", Position(-1), kNoIndex, nullptr},
        {"by name", Name(u"search"), kNoIndex, u"f1"},
        {"by id", Name(u"second"), kNoIndex, u"second"},
        {"unknown name", Name(u"nope"), kNoIndex, nullptr},
        {"empty name", Name(u""), kNoIndex, nullptr},
    };
    auto all = forms();
    for (const Case& c : cases) {
        com::ComPtr<com::IDispatch> disp;
        ASSERT_EQ(all->item(c.name, c.index, &disp), com::S_OK) << c.label;
        // A miss has already passed the S_OK check above; what marks it is the null pointer, which
        // must not be queried for an element.
        if (!c.expectedId) {
            EXPECT_FALSE(disp) << c.label;
            continue;
        }
        com::ComPtr<com::IHTMLElement> element;
        ASSERT_EQ(disp.As(&element), com::S_OK) << c.label;
        EXPECT_EQ(read([&](com::BSTR* s) { return element->get_id(s); }), c.expectedId) << c.label;
    }
    // A boolean is neither a position nor a name, so it is refused as an argument instead of being
    // treated as a miss.
    com::ComPtr<com::IDispatch> disp;
    EXPECT_EQ(all->item(com::VARIANT::Bool(true), kNoIndex, &disp), com::E_INVALIDARG);
}

TEST_F(BrowserDocument, LinksAreAnchorsAndAreasWithHrefInDocumentOrder)
{
    // Six candidates give five links: the anchor without an href drops out, while the area counts.
    // Two links share /one, so a collection that merged equal addresses would come out short.
    const char page[] = R"(<html><body>
<a href="/one">One</a>
<a name="no-href">not a link</a>
<map name="m"><area href="/area" alt="a" shape="rect" coords="0,0,10,10"></map>
<a href="/one" id="dup">One again</a>
<a href="rel/two.html">relative</a>
<a href="http://example.invalid/abs">absolute</a>
</body></html>)";
    ASSERT_TRUE(loadPage("/dir/links.html", page));
    // The addresses are absolute: rel/two.html on a page at /dir/links.html becomes
    // /dir/rel/two.html.
    const std::vector<std::pair<std::u16string, std::u16string>> expected{
        {u"A", U16(server().url("/one"))},     {u"AREA", U16(server().url("/area"))},
        {u"A", U16(server().url("/one"))},     {u"A", U16(server().url("/dir/rel/two.html"))},
        {u"A", u"http://example.invalid/abs"},
    };
    auto all = links();
    std::int32_t count = 0;
    ASSERT_EQ(all->get_length(&count), com::S_OK);
    // This has to stop the test, because the loop below indexes the expected list by position and
    // a larger count would read past its end.
    ASSERT_EQ(count, static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 0; i < count; ++i) {
        auto link = item<com::IHTMLElement>(all, Position(i));
        ASSERT_TRUE(link);
        const auto index = static_cast<std::size_t>(i);
        EXPECT_EQ(read([&](com::BSTR* s) { return link->get_tagName(s); }), expected[index].first) << i;
        EXPECT_EQ(read([&](com::BSTR* s) { return link->toString(s); }), expected[index].second) << i;
    }
    auto dup = item<com::IHTMLElement>(all, Name(u"dup"));
    ASSERT_TRUE(dup);
    // The address could not tell this link from the first one, since both lead to /one; the text
    // can.
    EXPECT_EQ(read([&](com::BSTR* s) { return dup->get_innerText(s); }), u"One again");
}

// A collection's answer carries only what is usually read of its members; any
// other fact is fetched when asked for, and is the page's own.
TEST_F(BrowserDocument, FactsLeftOutOfACollectionsAnswerAreFetchedWhenRead)
{
    // The 7 is the length of the closing body tag, which is replaced by the link and the tag
    // again. The tag must be in the forms page, or replace throws for a position out of range.
    const std::string page =
        std::string(kFormsPage)
            .replace(std::string(kFormsPage).find("</body>"), 7, "<a href='/x' id='lid' name='lname'>x</a></body>");
    ASSERT_TRUE(loadPage("/forms.html", page));
    struct Case {
        const char* what;
        std::function<std::u16string()> read;
        std::u16string expected;
    };
    // EXPECT is used because an ASSERT returns without a value and so cannot stand in a lambda
    // that returns one.
    const auto element = [&](const com::ComPtr<com::IDispatch>& d) {
        com::ComPtr<com::IHTMLElement> e;
        EXPECT_EQ(d.As(&e), com::S_OK);
        return e;
    };
    const Case cases[] = {
        {"a form's id", [&] { return read([&](com::BSTR* s) { return element(form(0))->get_id(s); }); }, u"f1"},
        {"a form's tag", [&] { return read([&](com::BSTR* s) { return element(form(1))->get_tagName(s); }); }, u"FORM"},
        {"a field's value",
         [&] {
             return read(
                 [&](com::BSTR* s) { return item<com::IHTMLInputElement>(form(0), Position(0))->get_value(s); });
         },
         u"start"},
        {"a selection's value",
         [&] {
             return read(
                 [&](com::BSTR* s) { return item<com::IHTMLSelectElement>(form(0), Position(2))->get_value(s); });
         },
         u"es"},
        {"a link's id",
         [&] { return read([&](com::BSTR* s) { return item<com::IHTMLElement>(links(), Position(0))->get_id(s); }); },
         u"lid"},
        {"a link's tag",
         [&] {
             return read([&](com::BSTR* s) { return item<com::IHTMLElement>(links(), Position(0))->get_tagName(s); });
         },
         u"A"},
        {"a link found by its name",
         [&] {
             return read([&](com::BSTR* s) { return item<com::IHTMLElement>(links(), Name(u"lname"))->toString(s); });
         },
         U16(server().url("/x"))},
        {"the second of two fields of one name",
         [&] {
             // The name matches two fields and the index picks among the matches, counted from
             // zero, so 1 gives the second.
             return read([&](com::BSTR* s) {
                 return item<com::IHTMLInputElement>(form(1), Name(u"dup"), Position(1))->get_value(s);
             });
         },
         u"second"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(), c.expected) << c.what;
}

}  // namespace
}  // namespace navorin::test
