// Forms and their fields: names, kinds and values that a page's own controls
// cannot shadow, values written and read back unchanged, a submit, and a page that
// tries to mislead the automation.
#include "tests/browser_on_engine/DocumentFixture.h"

#include <navorin/com/ErrorInfo.h>

#include <gmock/gmock.h>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

// Loads a page into the browser control, then reads, writes and submits its forms through
// COM-style interfaces and compares the answers with the HTML. A test takes a form with form() and
// a field with item(), then calls getters that return an HRESULT and hand text back through a
// BSTR. Six tests share kFormsPage, whose first form holds controls named submit, name and length;
// in page script these hide the form's own members of the same names. Submits are judged from
// outside, by the request the test server received.
TEST_F(BrowserDocument, FormsHaveTheirOwnNameAndLengthDespiteShadowingControls)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    std::int32_t count = 0;
    ASSERT_EQ(forms()->get_length(&count), com::S_OK);
    EXPECT_EQ(count, 2);

    auto first = form(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(read([&](com::BSTR* s) { return first->get_name(s); }), u"search");
    std::int32_t fields = 0;
    ASSERT_EQ(first->get_length(&fields), com::S_OK);
    EXPECT_EQ(fields, 9);

    auto second = form(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(read([&](com::BSTR* s) { return second->get_name(s); }), u"");
}

TEST_F(BrowserDocument, FormWithControlsNamedToStringAndValueIsStillDescribed)
{
    // In page script, odd.toString is now an input and not a function, so turning this form into a
    // string the ordinary way would throw. The count, the name and the description must all come
    // back without that conversion.
    ASSERT_TRUE(loadPage("/odd.html", "<html><body><form name='odd'><input name='toString'>"
                                      "<input name='value' value='v'></form></body></html>"));
    std::int32_t count = 0;
    ASSERT_EQ(forms()->get_length(&count), com::S_OK) << lastError();
    EXPECT_EQ(count, 1);
    auto odd = form(0);
    ASSERT_TRUE(odd);
    EXPECT_EQ(read([&](com::BSTR* s) { return odd->get_name(s); }), u"odd");
    com::ComPtr<com::IHTMLElement> element;
    // The form and the general element are two interfaces of one object, so As() reaches toString
    // without a second lookup in the page.
    ASSERT_EQ(odd.As(&element), com::S_OK);
    EXPECT_EQ(read([&](com::BSTR* s) { return element->toString(s); }), u"[object HTMLFormElement]");
    std::int32_t fields = 0;
    ASSERT_EQ(odd->get_length(&fields), com::S_OK);
    EXPECT_EQ(fields, 2);
}

TEST_F(BrowserDocument, FieldsAnswerWithTheirKindTagNameAndValue)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    // None stands for an element that offers none of the three field interfaces.
    enum class Field { Input, Select, TextArea, None };
    struct Case {
        std::int32_t position;
        const char16_t* tag;
        Field kind;
        const char16_t* name;
        const char16_t* value;
    };
    // One row per control, in document order, nine in all as the length test counts them. The
    // empty value at position 4 is that of a file field with nothing chosen. The button's name and
    // value stay null because the loop leaves before comparing them. Positions 6 to 8 are the
    // controls whose names hide members of the form.
    const Case cases[] = {
        {0, u"INPUT", Field::Input, u"q", u"start"},
        {1, u"INPUT", Field::Input, u"hidden", u"h"},
        {2, u"SELECT", Field::Select, u"lang", u"es"},
        {3, u"TEXTAREA", Field::TextArea, u"notes", u"note text"},
        {4, u"INPUT", Field::Input, u"upload", u""},
        {5, u"BUTTON", Field::None, nullptr, nullptr},
        {6, u"INPUT", Field::Input, u"submit", u"shadow-submit"},
        {7, u"INPUT", Field::Input, u"name", u"shadow-name"},
        {8, u"INPUT", Field::Input, u"length", u"shadow-length"},
    };
    auto f = form(0);
    ASSERT_TRUE(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        com::ComPtr<com::IDispatch> disp;
        // kNoIndex leaves the second argument unused, since a position already names a single
        // control.
        ASSERT_EQ(f->item(Position(c.position), kNoIndex, &disp), com::S_OK);
        com::ComPtr<com::IHTMLElement> element;
        ASSERT_EQ(disp.As(&element), com::S_OK);
        EXPECT_EQ(read([&](com::BSTR* s) { return element->get_tagName(s); }), c.tag);
        com::ComPtr<com::IHTMLInputElement> input;
        com::ComPtr<com::IHTMLSelectElement> select;
        com::ComPtr<com::IHTMLTextAreaElement> textArea;
        // Asks for all three interfaces, so a field that answers to one kind too many fails as
        // well. For position 2, a SELECT, only the second query may succeed. The pointer that got
        // filled then decides which getters run below.
        EXPECT_EQ(disp.As(&input), c.kind == Field::Input ? com::S_OK : com::E_NOINTERFACE);
        EXPECT_EQ(disp.As(&select), c.kind == Field::Select ? com::S_OK : com::E_NOINTERFACE);
        EXPECT_EQ(disp.As(&textArea), c.kind == Field::TextArea ? com::S_OK : com::E_NOINTERFACE);
        com::BSTR name;
        com::BSTR value;
        if (input) {
            EXPECT_EQ(input->get_name(&name), com::S_OK);
            EXPECT_EQ(input->get_value(&value), com::S_OK);
        } else if (select) {
            EXPECT_EQ(select->get_name(&name), com::S_OK);
            EXPECT_EQ(select->get_value(&value), com::S_OK);
        } else if (textArea) {
            EXPECT_EQ(textArea->get_name(&name), com::S_OK);
            EXPECT_EQ(textArea->get_value(&value), com::S_OK);
        } else {
            // The button has no name or value to ask for here, and its null expectations must not
            // reach the comparisons below.
            continue;
        }
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(BrowserDocument, FieldByNameIdAndRepeatedName)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    auto byName = item<com::IHTMLInputElement>(form(0), Name(u"q"));
    // qid is the id of the control named q, so this lookup must lead to that same input; its name,
    // read back below, shows it.
    auto byId = item<com::IHTMLInputElement>(form(0), Name(u"qid"));
    ASSERT_TRUE(byName && byId);
    EXPECT_EQ(read([&](com::BSTR* s) { return byId->get_name(s); }), u"q");

    auto firstDup = item<com::IHTMLInputElement>(form(1), Name(u"dup"));
    // For a repeated name the second argument picks among the matches, counted from 0: Position(1)
    // is the second dup. Without it, as above, the first match is returned.
    auto secondDup = item<com::IHTMLInputElement>(form(1), Name(u"dup"), Position(1));
    ASSERT_TRUE(firstDup && secondDup);
    EXPECT_EQ(read([&](com::BSTR* s) { return firstDup->get_value(s); }), u"first");
    EXPECT_EQ(read([&](com::BSTR* s) { return secondDup->get_value(s); }), u"second");
}

TEST_F(BrowserDocument, ValuesWrittenAreReadBackUnchanged)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    // Quotes, backslashes, a closing script tag, U+2028 and a lone surrogate.
    const std::u16string attack =
        u"\"'\\\"\\\\</script><script>alert(1)</script>\u2028${x}`" + std::u16string(1, u'\xD800') + u"end";
    auto input = item<com::IHTMLInputElement>(form(0), Name(u"q"));
    auto textArea = item<com::IHTMLTextAreaElement>(form(0), Name(u"notes"));
    auto select = item<com::IHTMLSelectElement>(form(0), Name(u"lang"));
    ASSERT_TRUE(input && textArea && select);

    // The text holds no carriage return or line feed, because a text input drops those and a
    // textarea rewrites them, and the exact comparison would then fail. U+2028 is neither and has
    // to survive.
    ASSERT_EQ(input->put_value(attack), com::S_OK) << lastError();
    EXPECT_EQ(read([&](com::BSTR* s) { return input->get_value(s); }), attack);
    ASSERT_EQ(textArea->put_value(attack), com::S_OK) << lastError();
    EXPECT_EQ(read([&](com::BSTR* s) { return textArea->get_value(s); }), attack);
    // The list starts at es, so reading en proves a change. A select can only take the value of
    // one of its options; with other text it would read back empty.
    ASSERT_EQ(select->put_value(u"en"), com::S_OK);
    EXPECT_EQ(read([&](com::BSTR* s) { return select->get_value(s); }), u"en");

    // A fresh reference reads the page again, not the writer's copy.
    auto again = item<com::IHTMLInputElement>(form(0), Position(0));
    EXPECT_EQ(read([&](com::BSTR* s) { return again->get_value(s); }), attack);
}

TEST_F(BrowserDocument, DomExceptionBecomesAFailureWithTheEnginesMessage)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    auto file = item<com::IHTMLInputElement>(form(0), Name(u"upload"));
    ASSERT_TRUE(file);
    // Drops any earlier error text, so that the message checked below can only come from this
    // put_value.
    com::ClearErrorInfo();
    // Browsers throw when script gives a file field a value that is not empty. That exception has
    // to come out as a failed HRESULT and not be swallowed.
    EXPECT_EQ(file->put_value(u"C:\\secret.txt"), com::DISP_E_EXCEPTION);
    EXPECT_THAT(lastError(), HasSubstr("filename"));
}

TEST_F(BrowserDocument, SubmitUsesTheFormsOwnSubmitDespiteAControlNamedSubmit)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    server().addPage("/submit", "<html><body>done</body></html>");
    auto input = item<com::IHTMLInputElement>(form(0), Name(u"q"));
    // The é and the ampersand test the encoding on the way out: é must arrive as the UTF-8 bytes
    // C3 A9, and the & must not split the value into two parameters.
    ASSERT_EQ(input->put_value(u"caf\u00e9 & co"), com::S_OK);
    // Forgets the events of loadPage, so that front() and back() below belong to the submit.
    clearEvents();
    com::HRESULT submitted = com::E_FAIL;
    std::string why;
    // The submit runs inside the wait, so a document that arrives quickly is not missed. The error
    // text is copied at once, before anything done while waiting can replace it.
    const auto done = control().WaitForDocumentAfter([&] {
        submitted = form(0)->submit();
        why = lastError();
    });
    ASSERT_EQ(submitted, com::S_OK) << why;
    ASSERT_TRUE(done) << Utf8(done.message());
    ASSERT_FALSE(server().requestsFor("/submit").empty());
    const auto request = server().requestsFor("/submit").front();
    EXPECT_EQ(request.param("q"), "caf\xc3\xa9 & co");
    // The control called name is sent like an ordinary field, although its name hides the form's
    // own.
    EXPECT_EQ(request.param("name"), "shadow-name");
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back().name, "DocumentComplete");
    EXPECT_EQ(events().front().name, "BeforeNavigate2");
}

TEST_F(BrowserDocument, HostilePageCannotMisleadOrReachTheAutomation)
{
    // The script runs while the page loads, before the test asks its first question. Each replaced
    // member has its counterpart below: an empty forms list against a count of 1, fake against
    // target, lie against v, and a setter that does nothing against the submitted typed. With push
    // and JSON.stringify replaced too, an answer built with the page's own copies would throw or
    // read forged.
    const char page[] = R"(<html><body>
<form name="target" action="/hostile-submit"><input name="q" value="v"></form>
<div id="probe"></div>
<script>
  HTMLFormElement.prototype.submit = function () { document.title = 'hijacked'; };
  Object.defineProperty(HTMLFormElement.prototype, 'name', { get() { return 'fake'; } });
  Object.defineProperty(Document.prototype, 'forms', { get() { return []; } });
  Object.defineProperty(HTMLInputElement.prototype, 'value', { get() { return 'lie'; }, set(v) {} });
  Array.prototype.push = function () { throw new Error('no push'); };
  JSON.stringify = function () { return '{"ok":true,"value":"forged"}'; };
  document.getElementById('probe').textContent = typeof window.__navorin + ',' + typeof __navorin;
</script></body></html>)";
    ASSERT_TRUE(loadPage("/hostile.html", page));
    server().addPage("/hostile-submit", "<html><body>ok</body></html>");
    std::int32_t count = 0;
    ASSERT_EQ(forms()->get_length(&count), com::S_OK) << lastError();
    ASSERT_EQ(count, 1);
    EXPECT_EQ(read([&](com::BSTR* s) { return form(0)->get_name(s); }), u"target");
    auto input = item<com::IHTMLInputElement>(form(0), Name(u"q"));
    ASSERT_TRUE(input);
    EXPECT_EQ(read([&](com::BSTR* s) { return input->get_value(s); }), u"v");
    ASSERT_EQ(input->put_value(u"typed"), com::S_OK);
    // The probe holds what the page's script saw of __navorin, as a window property and as a bare
    // name. Both must be undefined.
    EXPECT_EQ(read([&](com::BSTR* s) { return body()->get_innerText(s); }), u"undefined,undefined");
    ASSERT_EQ(form(0)->submit(), com::S_OK) << lastError();
    // Had the page's replacement submit run, only the title would have changed and no request
    // would ever arrive.
    ASSERT_TRUE(PumpUntil([&] { return !server().requestsFor("/hostile-submit").empty(); }));
    // The server's copy shows that the write reached the real field, which the page's own value
    // getter could not prove.
    EXPECT_EQ(server().requestsFor("/hostile-submit").front().param("q"), "typed");
}

}  // namespace
}  // namespace navorin::test
