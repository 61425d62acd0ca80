// A form filled with the new operations, submitted with a chosen button, to the
// test's server; clicks as a person's; the links with their texts; and all of it
// under a page whose content security policy forbids every script of its own.
#include "tests/navorin_on_engine/FormPages.h"
#include "tests/support/RoundTripBudgets.h"

#include <map>
#include <utility>

namespace navorin::test {
namespace {

using classlib::TStringList;
using classlib::UnicodeString;
using detail::ErrorOf;
using detail::FormsOnEngine;
using S = std::vector<UnicodeString>;

// Everything a request sent under a key, in order.
std::vector<std::string> All(const ReceivedRequest& r, const std::string& key)
{
    std::vector<std::string> out;
    // Equal keys of a multimap keep the order in which they were inserted, so walking the range
    // gives the values as they were added. A key that was not sent gives an empty range and an
    // empty result.
    for (auto [it, end] = r.params.equal_range(key); it != end; ++it) out.push_back(it->second);
    return out;
}

// One way of serving the form page, and the parameter of the round-trip tests. The name ends up in
// the test's own name, where GoogleTest allows only letters and digits, so it must hold no spaces
// or hyphens.
struct PageCase {
    const char* name;
    // Sent with the form page alone. The strict case forbids scripts but allows forms to post to
    // their own origin, without which the submit itself could be blocked.
    std::map<std::string, std::string> headers;
};

class FormRoundTrip : public FormsOnEngine, public ::testing::WithParamInterface<PageCase> {
protected:
    // Needs the object form to be loaded already. It changes a field of each fillable kind and
    // leaves csrf alone, so the token that arrives is the one the page was served with.
    void fillEveryKind()
    {
        navorin::TNavorin& n = nav();
        const int form = n.WebFormNumber(u"object_form");
        n.WebFormFillField(form, u"title", u"caf\u00e9 & \"t\u00e9\"");
        n.WebFormFillField(form, u"qty", u"12");
        // Named by id here, yet the server receives it as when, because a browser sends a field
        // under its name.
        n.WebFormFillField(form, u"id_when", u"2026-03-05");
        n.WebFormFillField(form, u"notes", u"line one\nline two");
        n.WebFormSetFieldChecked(form, u"in_stock", true);
        // The page serves gift checked, so this must clear it. An unchecked box sends nothing,
        // which is why gift is absent from the expected request.
        n.WebFormSetFieldChecked(form, u"gift", false);
        n.WebFormChooseRadio(form, u"size", u"m");
        n.WebFormChooseOption(form, u"colour", u"Green", navorin::TOptionMatch::omLabel);
        // These two replace a, which the page has selected from the start. If a stayed selected, a
        // third tags entry would arrive.
        TStringList tags;
        tags.Add(u"b");
        tags.Add(u"c");
        n.WebFormChooseOptions(form, u"tags", tags);
    }
};

TEST_P(FormRoundTrip, EveryKindOfFieldAndTheChosenButtonArrive)
{
    // The page is registered by hand, as the headers of the case have to go out with it. The
    // target of the form is registered too, so the submit has a document to arrive at.
    server().addPage("/add.html", detail::kObjectForm, "text/html; charset=utf-8", GetParam().headers);
    server().addPage("/saved", "<html><body>saved</body></html>");
    ASSERT_TRUE(navigateAndWait(server().url("/add.html")));
    fillEveryKind();
    // The submit runs inside the wait, so the document waited for is the one that this click
    // brings and not the form page already loaded.
    const auto done = control().WaitForDocumentAfter([&] { nav().WebFormSubmitWith(1, u"_continue"); });
    ASSERT_TRUE(done) << Utf8(done.message());
    // Must hold before front() is called, which is undefined on an empty list. It also catches a
    // form that was sent twice.
    ASSERT_EQ(server().requestsFor("/saved").size(), 1u);
    const ReceivedRequest r = server().requestsFor("/saved").front();
    EXPECT_EQ(r.method, "POST");
    // Several values differ from what was filled in. The text arrives as UTF-8, where é is the
    // bytes C3 A9, and the line end in notes becomes a carriage return and line feed. A checkbox
    // without a value attribute sends on. The comparison also respects the order of equal keys, so
    // tags must arrive as b, then c.
    const std::multimap<std::string, std::string> expected = {
        {"csrf", "token-123"},
        {"title", "caf\xC3\xA9 & \"t\xC3\xA9\""},
        {"qty", "12"},
        {"when", "2026-03-05"},
        {"notes", "line one\r\nline two"},
        {"in_stock", "on"},
        {"size", "m"},
        {"colour", "g"},
        {"tags", "b"},
        {"tags", "c"},
        {"_continue", "Save and continue editing"},
    };
    EXPECT_EQ(r.params, expected) << "the unchecked box, the other buttons and the title's search form stay out";
}

TEST_P(FormRoundTrip, AButtonChosenByItsLabelSendsItsOwnValue)
{
    server().addPage("/add.html", detail::kObjectForm, "text/html; charset=utf-8", GetParam().headers);
    server().addPage("/saved", "<html><body>saved</body></html>");
    ASSERT_TRUE(navigateAndWait(server().url("/add.html")));
    // Delete it is the button's visible text. Its name is action and its value is delete, and that
    // pair is what the browser sends. The form goes out as loaded, with no field filled.
    const auto done = control().WaitForDocumentAfter([&] { nav().WebFormSubmitWith(1, u"Delete it"); });
    ASSERT_TRUE(done) << Utf8(done.message());
    ASSERT_EQ(server().requestsFor("/saved").size(), 1u);
    const ReceivedRequest r = server().requestsFor("/saved").front();
    // A second button named action exists with the value archive, so exactly one entry shows that
    // only the pressed button was sent. The missing _save shows the same for a button of another
    // name.
    EXPECT_EQ(All(r, "action"), (std::vector<std::string>{"delete"}));
    EXPECT_EQ(All(r, "_save"), std::vector<std::string>{});
}

// A page that forbids every script and style of its own: the automation's world
// is not the page's, so none of it needs what the policy forbids.
INSTANTIATE_TEST_SUITE_P(Pages, FormRoundTrip,
                         ::testing::Values(PageCase{"Plain", {}},
                                           PageCase{"StrictContentSecurityPolicy",
                                                    {{"Content-Security-Policy",
                                                      "default-src 'none'; script-src 'none'; form-action 'self'"}}}),
                         [](const auto& p) { return std::string(p.param.name); });

class FormClicks : public FormsOnEngine {
protected:
    // Reads the title that the page's handlers write, which makes it the trace of a click. The
    // fallback text keeps a failed evaluation apart from a title that is merely empty.
    UnicodeString title()
    {
        const std::optional<QVariant> t = EvaluateInPage(*backend().page(), QStringLiteral("document.title"));
        return t ? t->toString().toStdU16String() : u"(no answer)";
    }
};

// Form 0 cannot be submitted as loaded because its required field is empty, while form 1 has the
// same empty field but asks for no validation. Both send to the same address, so the tests can
// count requests there. The button go has no type, and a button in a form is then a submit button,
// unlike hello.
const char kClickPage[] =
    "<html><body><form id='f' action='/sent'>"
    "<input type='checkbox' name='agree' onchange='document.title = \"changed \" + this.checked'>"
    "<input type='text' name='must' required>"
    "<button type='button' id='hello' onclick='document.title = \"clicked\"'>Hello</button>"
    "<button id='go' name='go' value='1'>Go</button>"
    "<button id='off' disabled>Off</button>"
    "</form><form id='nv' novalidate action='/sent'><input name='must' required><button>Send</button></form>"
    "<a href='/one'>First <b>link</b></a><a href='/two'><img alt=''></a>"
    "<map name='m'><area href='/three' alt='area'></map>"
    "<svg><a href='/four'><text>in a picture</text></a></svg></body></html>";

TEST_F(FormClicks, AClickIsAPersonsClick)
{
    ASSERT_TRUE(loadPage("/click.html", kClickPage));
    // The box starts unchecked, so one click checks it. The change handler fires only for a click
    // that goes through the browser's own handling, not for a state set from script.
    nav().WebFormClick(0, u"agree");
    EXPECT_TRUE(nav().WebFormFieldChecked(0, u"agree"));
    EXPECT_EQ(title(), u"changed true") << "the page's own handler saw the change";
    nav().WebFormClick(0, u"hello");
    EXPECT_EQ(title(), u"clicked");
    EXPECT_TRUE(server().requestsFor("/sent").empty()) << "a plain button submits nothing";
}

TEST_F(FormClicks, ClicksThatWouldDoNothingSayWhy)
{
    ASSERT_TRUE(loadPage("/click.html", kClickPage));
    const std::string where = " of form 0 of the page " + server().url("/click.html");
    const std::string invalid = ErrorOf([&] { nav().WebFormSubmitWith(0, u"go"); });
    // Only the start of the message is compared, since the text after it is the browser's own
    // validation message, whose wording is not fixed here. A result of 0 from rfind with position
    // 0 means the message starts with the given text.
    EXPECT_EQ(invalid.rfind("Cannot click submit button \"go\"" + where +
                                ": The form refuses to be submitted: the field \"must\" says: ",
                            0),
              0u)
        << invalid;
    EXPECT_EQ(ErrorOf([&] { nav().WebFormClick(0, u"off"); }),
              "Cannot click field \"off\"" + where + ": The element is disabled, so a click does nothing");
    // Off is listed although it is disabled, because the list names every submit button of the
    // form. Hello is left out, being a plain button.
    EXPECT_EQ(ErrorOf([&] { nav().WebFormSubmitWith(0, u"Nothing"); }),
              "Submit button \"Nothing\" not found: form 0 of the page " + server().url("/click.html") +
                  " has none of that name, id or label (its submit buttons: \"Go\", \"Off\")");
    EXPECT_EQ(ErrorOf([&] { nav().WebFormSubmitWith(0, u"hello"); }).rfind("Submit button \"hello\" not found", 0), 0u)
        << "a plain button is no submit button";
    // A form that asks for no checks is sent as it is.
    server().addPage("/sent", "<html><body>sent</body></html>");
    // The second form's required field is empty too, but its novalidate attribute lets the submit
    // through.
    const auto done = control().WaitForDocumentAfter([&] { nav().WebFormSubmitWith(1, u"Send"); });
    ASSERT_TRUE(done) << Utf8(done.message());
    // The forms share this address, so a count of 1 also shows that the refused click on go sent
    // nothing.
    EXPECT_EQ(server().requestsFor("/sent").size(), 1u);
}

TEST_F(FormClicks, LinksComeWithTheirTexts)
{
    ASSERT_TRUE(loadPage("/click.html", kClickPage));
    TStringList texts;
    // Put in beforehand to show that the call replaces the list's content and does not add to it.
    texts.Add(u"stale");
    nav().WebLinkTexts(texts);
    // The addresses come back absolute and in page order, and the area of the image map counts as
    // a link. The link inside the svg does not, as document.links holds only HTML links.
    EXPECT_EQ(Items(nav().Links()), (S{url("/one"), url("/two"), url("/three")}));
    // The texts match the links index by index, so a link without text must still have an entry.
    // The first joins its plain and bold parts, the image link has an empty alt, and the area's
    // alt is not taken as its text.
    EXPECT_EQ(Items(texts), (S{u"First link", u"", u""}));
    EXPECT_EQ(texts.IndexOf(u"first LINK"), 0) << "found by its text, as a list finds";
    const auto before = backend().roundTrips();
    nav().WebLinkTexts(texts);
    EXPECT_EQ(backend().roundTrips() - before, 2u) << "the addresses, then every text at once";
    // The object's own link list already receives the addresses, so it cannot take the texts as
    // well and the call is refused.
    EXPECT_NE(ErrorOf([&] { nav().WebLinkTexts(nav().Links()); }), "");
}

// The new reads ride on the members' answers: a fact of every member comes in one
// round trip, however many members there are.
TEST_F(FormClicks, EachNewOperationKeepsToItsRoundTrips)
{
    ASSERT_TRUE(loadObjectForm());
    // Two separate lists, as WebFormFieldOptions refuses the same list for values and labels.
    TStringList a;
    TStringList b;
    struct Case {
        const char* what;
        std::uint64_t trips;
        std::function<void()> run;
    };
    // Every call is one that succeeds on this page, so the numbers are the cost of the normal
    // path. Form 1 has 17 fields, so a lookup that asked each one in turn would go far over them.
    // Filling a field is held to the budget of the plain setter, which leaves no extra trip for
    // its check.
    const Case cases[] = {
        {"WebFormNumber", 1, [&] { (void)nav().WebFormNumber(u"object_form"); }},
        {"WebFormFieldNumber", 2, [&] { (void)nav().WebFormFieldNumber(1, u"plain"); }},
        {"WebFormFieldChecked", 2, [&] { (void)nav().WebFormFieldChecked(1, u"gift"); }},
        {"WebFormSetFieldChecked", 3, [&] { nav().WebFormSetFieldChecked(1, u"gift", false); }},
        {"WebFormFillField", budget::kWebFormSetFieldValue, [&] { nav().WebFormFillField(1, u"qty", u"4"); }},
        {"WebFormRadioValue", 3, [&] { (void)nav().WebFormRadioValue(1, u"size"); }},
        {"WebFormChooseRadio", 4, [&] { nav().WebFormChooseRadio(1, u"size", u"l"); }},
        {"WebFormFieldOptions", 3, [&] { nav().WebFormFieldOptions(1, u"colour", a, b); }},
        {"WebFormChooseOption", 5, [&] { nav().WebFormChooseOption(1, u"colour", u"g"); }},
    };
    for (const Case& c : cases) {
        // The counter runs on from case to case, so it is read just before each call and only the
        // difference is compared.
        const auto before = backend().roundTrips();
        c.run();
        EXPECT_EQ(backend().roundTrips() - before, c.trips) << c.what;
    }
}

}  // namespace
}  // namespace navorin::test
