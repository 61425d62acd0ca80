// The face's waits and strings on the real engine: an element or a text that comes
// late, one that never comes, a selector that does not parse, and an action that
// begins no navigation. One session serves the whole program, as in a program.
#include "tests/support/TestServer.h"
#include <navorin/classlib/SysUtils.h>
#include <navorin/session/Session.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace navorin::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Session* session = nullptr;

// Adds what after delay ms, by the page's own timer.
std::string PageAddingLater(const std::string& what, int delay)
{
    return "<!DOCTYPE html><html><body><p id=\"early\">early</p><script>setTimeout(() => "
           "document.body.insertAdjacentHTML('beforeend', '" +
           what + "'), " + std::to_string(delay) + ");</script></body></html>";
}

class SessionWaitTest : public ::testing::Test {
protected:
    SessionWaitTest()
    {
        page().setTimeout(20s);
        page().setNavigationStart(1s);
    }
    ~SessionWaitTest() override
    {
        page().setTimeout(20s);
        page().setNavigationStart(1s);
    }
    static Page& page() { return session->page(); }
    TestServer server;
};

struct Appearing {
    const char* name;
    std::string added;  // what the page adds to its body, 400 ms after it loads; "" for nothing
    std::string selector;
    std::string text;  // waited for when selector is empty
    WaitStatus status;
};

class SessionAppearTest : public SessionWaitTest, public ::testing::WithParamInterface<Appearing> {};

TEST_P(SessionAppearTest, WaitEndsWhenItAppearsOrSaysWhyNot)
{
    const Appearing& c = GetParam();
    server.addPage("/late.html", PageAddingLater(c.added, 400));
    ASSERT_TRUE(page().open(server.url("/late.html"))) << page().url();
    if (!c.selector.empty()) {
        // Not there yet: the wait has something to wait for.
        ASSERT_FALSE(page().contains(c.selector));
    }
    const bool never = c.status == WaitStatus::TimedOut;
    if (never) page().setTimeout(1500ms);
    const auto start = Clock::now();
    const WaitResult r = c.selector.empty() ? page().waitForText(c.text) : page().waitForSelector(c.selector);
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.status(), c.status) << r.message();
    EXPECT_EQ(static_cast<bool>(r), c.status == WaitStatus::Done);
    EXPECT_EQ(r.url(), server.url("/late.html"));
    // What it waited for is named in the sentence either way.
    EXPECT_NE(r.message().find(c.selector.empty() ? c.text : c.selector), std::string::npos) << r.message();
    if (never) {
        // Bounded by the page's timeout, not the call's 20 s.
        EXPECT_GE(took, 1500ms);
        EXPECT_LT(took, 10s);
        EXPECT_NE(r.message().find("within 1.5 s on " + server.url("/late.html")), std::string::npos) << r.message();
        EXPECT_THROW((void)r.check(), classlib::Exception);
    } else {
        EXPECT_NO_THROW((void)r.check());
        if (!c.selector.empty()) EXPECT_TRUE(page().contains(c.selector));
        else EXPECT_NE(page().text().find(c.text), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionAppearTest,
    ::testing::Values(
        Appearing{"SelectorLate", "<div class=\"done\" id=\"late\">Saved</div>", "div.done#late", "", WaitStatus::Done},
        Appearing{"SelectorNever", "<div class=\"other\">Saved</div>", "div.done", "", WaitStatus::TimedOut},
        Appearing{"TextLate", "<p>Saved: Zürich ✓</p>", "", "Zürich ✓", WaitStatus::Done},
        Appearing{"TextNever", "<p>Saved: Bern</p>", "", "Zürich", WaitStatus::TimedOut},
        Appearing{"TextInAnAttributeOnly", "<p title=\"Zürich\">Saved</p>", "", "Zürich", WaitStatus::TimedOut}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(SessionWaitTest, ASelectorThatDoesNotParseFailsAtOnceSayingSo)
{
    server.addPage("/page.html", "<p id=\"a\">a</p>");
    ASSERT_TRUE(page().open(server.url("/page.html")));
    const auto start = Clock::now();
    const WaitResult r = page().waitForSelector("p[id=");
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(r.status(), WaitStatus::Failed);
    EXPECT_NE(r.message().find("not a valid selector"), std::string::npos) << r.message();
    EXPECT_THROW((void)page().contains("p[id="), classlib::Exception);
}

// The selector goes to the page as a JSON literal: quotes, a backslash, a closing
// script tag and U+2028 in it match the attribute that holds them.
TEST_F(SessionWaitTest, ASelectorIsTakenAsWrittenWhateverItHolds)
{
    server.addPage("/page.html", "<p id=\"hostile\" title=\"a&quot;b'c\\d&lt;/script&gt;\u2028e\">x</p>");
    ASSERT_TRUE(page().open(server.url("/page.html")));
    EXPECT_TRUE(page().contains("p[title=\"a\\\"b'c\\\\d</script>\u2028e\"]"));
    EXPECT_FALSE(page().contains("p[title=\"a\\\"b'c\\\\d</script>e\"]"));
    EXPECT_TRUE(page().waitForSelector("#hostile"));
}

// The element comes with the next document, which the page goes to by itself: a
// look that the new document interrupts goes on in the new one.
TEST_F(SessionWaitTest, AnElementOfTheNextDocumentEndsTheWait)
{
    server.addPage("/next.html", "<p id=\"arrived\">Arrived</p>");
    server.addPage("/first.html",
                   "<p>first</p><script>setTimeout(() => { location.href = '/next.html'; }, 300);</script>");
    ASSERT_TRUE(page().open(server.url("/first.html")));
    const WaitResult r = page().waitForSelector("#arrived");
    EXPECT_TRUE(r) << r.message();
    EXPECT_EQ(r.url(), server.url("/next.html"));
    const WaitResult text = page().waitForText("Arrived");
    EXPECT_TRUE(text) << text.message();
}

struct Action {
    const char* name;
    int pageNavigatesAfter;  // ms after load; 0: never
    std::chrono::milliseconds navigationStart;
    WaitStatus status;
    std::chrono::milliseconds nextPageAnswersAfter = 0ms;
};

class SessionActionTest : public SessionWaitTest, public ::testing::WithParamInterface<Action> {};

// An action that begins no navigation ends its wait once navigationStart has
// passed, saying so, not at the 20 s deadline; a navigation begun within it counts.
TEST_P(SessionActionTest, NavigationBegunWithinItsTimeOrNone)
{
    const Action& c = GetParam();
    if (c.nextPageAnswersAfter > 0ms) server.addDelayedPage("/next.html", "<p>next</p>", c.nextPageAnswersAfter);
    else server.addPage("/next.html", "<p>next</p>");
    const std::string script = c.pageNavigatesAfter == 0
                                   ? std::string()
                                   : "<script>setTimeout(() => { location.href = '/next.html'; }, " +
                                         std::to_string(c.pageNavigatesAfter) + ");</script>";
    server.addPage("/page.html", "<p>page</p>" + script);
    ASSERT_TRUE(page().open(server.url("/page.html")));
    page().setNavigationStart(c.navigationStart);
    const auto start = Clock::now();
    const WaitResult r = page().waitForNavigation([] {});
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.status(), c.status) << r.message();
    if (c.status == WaitStatus::NoNavigation) {
        EXPECT_GE(took, c.navigationStart);
        EXPECT_LT(took, 10s);
        EXPECT_NE(r.message().find("No navigation began within"), std::string::npos) << r.message();
        EXPECT_EQ(page().url(), server.url("/page.html"));
    } else {
        EXPECT_EQ(r.url(), server.url("/next.html"));
    }
    // Whatever the page still does, the next case starts from a document of its own.
    ASSERT_TRUE(page().open("about:blank"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionActionTest,
                         ::testing::Values(Action{"NoneBegins", 0, 300ms, WaitStatus::NoNavigation},
                                           Action{"BegunWithinItsTime", 300, 5s, WaitStatus::Done},
                                           Action{"BegunAfterItsTime", 4000, 100ms, WaitStatus::NoNavigation},
                                           // Begun in its time, its document has the whole deadline.
                                           Action{"BegunInTimeAnsweredLater", 100, 500ms, WaitStatus::Done, 1500ms}),
                         [](const auto& c) { return std::string(c.param.name); });

// UTF-8 in and out, standard containers out, and a submit that reaches the server.
TEST_F(SessionWaitTest, FormsFieldsAndLinksInUtf8)
{
    server.addPage("/form.html",
                   "<form name=\"sign\" action=\"/done.html\"><input name=\"city\"><select "
                   "name=\"kind\"><option>a</option><option>b</option></select></form>"
                   "<form id=\"other\"></form><a href=\"/one.html\">one</a><a href=\"/two.html\">two</a>");
    server.addPage("/done.html", "<p>done</p>");
    ASSERT_TRUE(page().open(server.url("/form.html")));
    EXPECT_EQ(page().forms(), (std::vector<std::string>{"sign", ""}));
    // Asked twice, the lists hold the page once: TNavorin's own lists grow at each call.
    EXPECT_EQ(page().fields("sign"), (std::vector<std::string>{"city", "kind"}));
    EXPECT_EQ(page().fields("sign"), (std::vector<std::string>{"city", "kind"}));
    std::vector<std::string> texts;
    for (const Link& link : page().links()) texts.push_back(link.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(page().links(), (std::vector<Link>{{server.url("/one.html"), "one"}, {server.url("/two.html"), "two"}}));

    page().setField(0, "city", "Zürich ✓");
    EXPECT_EQ(page().field(0, "city"), "Zürich ✓");
    const WaitResult r = page().submit(0);
    ASSERT_TRUE(r) << r.message();
    const auto sent = server.requestsFor("/done.html");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("city"), "Zürich ✓");
    // The class's own errors pass through unchanged.
    EXPECT_THROW((void)page().submit(3), classlib::Exception);
}

// Each form operation of the face is TNavorin's, in UTF-8: every kind of field goes
// to the server as set, the chosen button with it; a click that begins no
// navigation ends its wait promptly; the class's refusals pass through.
TEST_F(SessionWaitTest, EveryKindOfFieldAndTheChosenButtonReachTheServer)
{
    server.addPage(
        "/item.html",
        R"(<form name="search"></form><form id="item" action="/saved.html">)"
        R"(<input name="title"><input type="number" name="count"><input type="date" id="added" name="added">)"
        R"(<textarea name="notes"></textarea><input type="checkbox" name="stock">)"
        R"(<input type="radio" name="size" value="s"><input type="radio" name="size" value="m">)"
        R"(<select name="kind"><option value="t">Tool</option><option value="f">Fööd</option></select>)"
        R"(<select name="tags" multiple><option>a</option><option>b</option><option>c</option></select>)"
        R"(<input type="submit" name="_save" value="Save">)"
        R"(<input type="submit" name="_more" value="Save and add another"></form>)");
    server.addPage("/saved.html", "<p>saved</p>");
    ASSERT_TRUE(page().open(server.url("/item.html")));
    const int form = page().formIndex("item");
    EXPECT_EQ(form, 1);
    EXPECT_EQ(page().fieldIndex(form, "added"), 2);
    page().fill(form, "title", "Zürich ✓");
    page().fill(form, "count", "12");
    page().fill(form, "added", "2026-03-05");
    page().fill(form, "notes", "two\nlines");
    EXPECT_THROW(page().fill(form, "count", "twelve"), classlib::Exception);
    EXPECT_EQ(page().field(form, "count"), "12");

    EXPECT_FALSE(page().checked(form, "stock"));
    // A checkbox's click changes it and navigates nowhere.
    const WaitResult clicked = page().click(form, "stock");
    EXPECT_EQ(clicked.status(), WaitStatus::NoNavigation) << clicked.message();
    EXPECT_TRUE(page().checked(form, "stock"));
    page().setChecked(form, "stock", false);
    page().setChecked(form, "stock", true);
    page().chooseRadio(form, "size", "m");
    EXPECT_EQ(page().radio(form, "size"), "m");
    EXPECT_EQ(page().options(form, "kind"), (std::vector<Option>{{"t", "Tool"}, {"f", "Fööd"}}));
    page().choose(form, "kind", "Fööd", TOptionMatch::omLabel);
    EXPECT_EQ(page().chosen(form, "kind"), (std::vector<std::string>{"f"}));
    page().setChosen(form, "tags", {"a", "c"});
    EXPECT_EQ(page().chosen(form, "tags"), (std::vector<std::string>{"a", "c"}));

    const WaitResult r = page().submit(form, "Save and add another");
    ASSERT_TRUE(r) << r.message();
    const auto sent = server.requestsFor("/saved.html");
    ASSERT_EQ(sent.size(), 1u);
    const std::multimap<std::string, std::string> expected = {
        {"title", "Zürich ✓"},   {"count", "12"},
        {"added", "2026-03-05"}, {"notes", "two\r\nlines"},
        {"stock", "on"},         {"size", "m"},
        {"kind", "f"},           {"tags", "a"},
        {"tags", "c"},           {"_more", "Save and add another"}};
    EXPECT_EQ(sent[0].params, expected);
}

}  // namespace
}  // namespace navorin::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    navorin::Session session(argc, argv);
    navorin::test::session = &session;
    return RUN_ALL_TESTS();
}
