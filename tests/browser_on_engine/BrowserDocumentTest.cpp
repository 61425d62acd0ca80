#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"

#include <navorin/com/ErrorInfo.h>
#include <navorin/com/Stream.h>

#include <gmock/gmock.h>

#include <QWebEnginePage>

#include <functional>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

const char kFormsPage[] = R"(<!DOCTYPE html><html><head><title>forms</title></head><body>
<form name="search" id="f1" action="/submit" method="get">
  <input name="q" id="qid" value="start">
  <input type="hidden" name="hidden" value="h">
  <select name="lang"><option value="en">English</option><option value="es" selected>Spanish</option></select>
  <textarea name="notes">note text</textarea>
  <input type="file" name="upload">
  <button name="go" type="button">Go</button>
  <input name="submit" value="shadow-submit">
  <input name="name" value="shadow-name">
  <input name="length" value="shadow-length">
</form>
<form id="second"><input name="dup" value="first"><input name="dup" value="second"></form>
</body></html>)";

com::VARIANT Position(std::int32_t i) { return com::VARIANT::I4(i); }
com::VARIANT Name(const char16_t* n) { return com::VARIANT::Str(n); }
const com::VARIANT kNoIndex = com::VARIANT::Str({});

class BrowserDocument : public EngineTest {
protected:
    com::ComPtr<com::IHTMLElementCollection> forms() { return collection(&com::IHTMLDocument2::get_forms); }
    com::ComPtr<com::IHTMLElementCollection> links() { return collection(&com::IHTMLDocument2::get_links); }
    com::ComPtr<com::IHTMLElementCollection> collection(
        com::HRESULT (com::IHTMLDocument2::*get)(com::ComPtr<com::IHTMLElementCollection>*))
    {
        com::ComPtr<com::IHTMLElementCollection> c;
        auto doc = document();
        EXPECT_TRUE(doc);
        if (doc) {
            EXPECT_EQ(((*doc).*get)(&c), com::S_OK);
        }
        return c;
    }
    template <typename I, typename Collection>
    com::ComPtr<I> item(const Collection& from, const com::VARIANT& name, const com::VARIANT& index = kNoIndex)
    {
        com::ComPtr<com::IDispatch> disp;
        EXPECT_EQ(from->item(name, index, &disp), com::S_OK) << lastError();
        com::ComPtr<I> out;
        EXPECT_EQ(disp.As(&out), com::S_OK);
        return out;
    }
    com::ComPtr<com::IHTMLFormElement> form(std::int32_t i)
    {
        return item<com::IHTMLFormElement>(forms(), Position(i));
    }
    template <typename Getter>
    static std::u16string read(Getter getter)
    {
        com::BSTR s;
        EXPECT_EQ(getter(&s), com::S_OK) << lastError();
        return s;
    }
};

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
    ASSERT_TRUE(loadPage("/odd.html", "<html><body><form name='odd'><input name='toString'>"
                                      "<input name='value' value='v'></form></body></html>"));
    std::int32_t count = 0;
    ASSERT_EQ(forms()->get_length(&count), com::S_OK) << lastError();
    EXPECT_EQ(count, 1);
    auto odd = form(0);
    ASSERT_TRUE(odd);
    EXPECT_EQ(read([&](com::BSTR* s) { return odd->get_name(s); }), u"odd");
    com::ComPtr<com::IHTMLElement> element;
    ASSERT_EQ(odd.As(&element), com::S_OK);
    EXPECT_EQ(read([&](com::BSTR* s) { return element->toString(s); }), u"[object HTMLFormElement]");
    std::int32_t fields = 0;
    ASSERT_EQ(odd->get_length(&fields), com::S_OK);
    EXPECT_EQ(fields, 2);
}

TEST_F(BrowserDocument, CollectionItemSelectsByPositionNameOrId)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    struct Case {
        const char* label;
        com::VARIANT name;
        com::VARIANT index;
        const char16_t* expectedId;  // nullptr: no element
    };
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
        if (!c.expectedId) {
            EXPECT_FALSE(disp) << c.label;
            continue;
        }
        com::ComPtr<com::IHTMLElement> element;
        ASSERT_EQ(disp.As(&element), com::S_OK) << c.label;
        EXPECT_EQ(read([&](com::BSTR* s) { return element->get_id(s); }), c.expectedId) << c.label;
    }
    com::ComPtr<com::IDispatch> disp;
    EXPECT_EQ(all->item(com::VARIANT::Bool(true), kNoIndex, &disp), com::E_INVALIDARG);
}

TEST_F(BrowserDocument, FieldsAnswerWithTheirKindTagNameAndValue)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    enum class Field { Input, Select, TextArea, None };
    struct Case {
        std::int32_t position;
        const char16_t* tag;
        Field kind;
        const char16_t* name;
        const char16_t* value;
    };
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
        ASSERT_EQ(f->item(Position(c.position), kNoIndex, &disp), com::S_OK);
        com::ComPtr<com::IHTMLElement> element;
        ASSERT_EQ(disp.As(&element), com::S_OK);
        EXPECT_EQ(read([&](com::BSTR* s) { return element->get_tagName(s); }), c.tag);
        com::ComPtr<com::IHTMLInputElement> input;
        com::ComPtr<com::IHTMLSelectElement> select;
        com::ComPtr<com::IHTMLTextAreaElement> textArea;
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
    auto byId = item<com::IHTMLInputElement>(form(0), Name(u"qid"));
    ASSERT_TRUE(byName && byId);
    EXPECT_EQ(read([&](com::BSTR* s) { return byId->get_name(s); }), u"q");

    auto firstDup = item<com::IHTMLInputElement>(form(1), Name(u"dup"));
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

    ASSERT_EQ(input->put_value(attack), com::S_OK) << lastError();
    EXPECT_EQ(read([&](com::BSTR* s) { return input->get_value(s); }), attack);
    ASSERT_EQ(textArea->put_value(attack), com::S_OK) << lastError();
    EXPECT_EQ(read([&](com::BSTR* s) { return textArea->get_value(s); }), attack);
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
    com::ClearErrorInfo();
    EXPECT_EQ(file->put_value(u"C:\\secret.txt"), com::DISP_E_EXCEPTION);
    EXPECT_THAT(lastError(), HasSubstr("filename"));
}

TEST_F(BrowserDocument, SubmitUsesTheFormsOwnSubmitDespiteAControlNamedSubmit)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    server().addPage("/submit", "<html><body>done</body></html>");
    auto input = item<com::IHTMLInputElement>(form(0), Name(u"q"));
    ASSERT_EQ(input->put_value(u"caf\u00e9 & co"), com::S_OK);
    clearEvents();
    com::HRESULT submitted = com::E_FAIL;
    std::string why;
    const auto done = control().WaitForDocumentAfter([&] {
        submitted = form(0)->submit();
        why = lastError();
    });
    ASSERT_EQ(submitted, com::S_OK) << why;
    ASSERT_TRUE(done) << Utf8(done.message());
    ASSERT_FALSE(server().requestsFor("/submit").empty());
    const auto request = server().requestsFor("/submit").front();
    EXPECT_EQ(request.param("q"), "caf\xc3\xa9 & co");
    EXPECT_EQ(request.param("name"), "shadow-name");
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back().name, "DocumentComplete");
    EXPECT_EQ(events().front().name, "BeforeNavigate2");
}

TEST_F(BrowserDocument, HostilePageCannotMisleadOrReachTheAutomation)
{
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
    EXPECT_EQ(read([&](com::BSTR* s) { return body()->get_innerText(s); }), u"undefined,undefined");
    ASSERT_EQ(form(0)->submit(), com::S_OK) << lastError();
    ASSERT_TRUE(PumpUntil([&] { return !server().requestsFor("/hostile-submit").empty(); }));
    EXPECT_EQ(server().requestsFor("/hostile-submit").front().param("q"), "typed");
}

TEST_F(BrowserDocument, LinksAreAnchorsAndAreasWithHrefInDocumentOrder)
{
    const char page[] = R"(<html><body>
<a href="/one">One</a>
<a name="no-href">not a link</a>
<map name="m"><area href="/area" alt="a" shape="rect" coords="0,0,10,10"></map>
<a href="/one" id="dup">One again</a>
<a href="rel/two.html">relative</a>
<a href="http://example.invalid/abs">absolute</a>
</body></html>)";
    ASSERT_TRUE(loadPage("/dir/links.html", page));
    const std::vector<std::pair<std::u16string, std::u16string>> expected{
        {u"A", U16(server().url("/one"))},     {u"AREA", U16(server().url("/area"))},
        {u"A", U16(server().url("/one"))},     {u"A", U16(server().url("/dir/rel/two.html"))},
        {u"A", u"http://example.invalid/abs"},
    };
    auto all = links();
    std::int32_t count = 0;
    ASSERT_EQ(all->get_length(&count), com::S_OK);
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
    EXPECT_EQ(read([&](com::BSTR* s) { return dup->get_innerText(s); }), u"One again");
}

// A collection's answer carries only what is usually read of its members; any
// other fact is fetched when asked for, and is the page's own.
TEST_F(BrowserDocument, FactsLeftOutOfACollectionsAnswerAreFetchedWhenRead)
{
    const std::string page =
        std::string(kFormsPage)
            .replace(std::string(kFormsPage).find("</body>"), 7, "<a href='/x' id='lid' name='lname'>x</a></body>");
    ASSERT_TRUE(loadPage("/forms.html", page));
    struct Case {
        const char* what;
        std::function<std::u16string()> read;
        std::u16string expected;
    };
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
             return read([&](com::BSTR* s) {
                 return item<com::IHTMLInputElement>(form(1), Name(u"dup"), Position(1))->get_value(s);
             });
         },
         u"second"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(), c.expected) << c.what;
}

// The body is named without asking the page, so a document that has none learns
// it at the first call on the body, which fails and says why.
TEST_F(BrowserDocument, CallsOnTheBodyOfADocumentWithoutOneFailAndSayWhy)
{
    ASSERT_TRUE(loadPage("/nobody.html", "<html><body><p>soon gone</p></body></html>"));
    // Scripts reach the renderer in the order they are sent, so the calls below
    // find the body gone.
    PageOf(backend())->runJavaScript(QStringLiteral("document.body.remove()"));
    com::ComPtr<com::IHTMLElement> b;
    ASSERT_EQ(document()->get_body(&b), com::S_OK);
    ASSERT_TRUE(b);
    com::BSTR html;
    com::ClearErrorInfo();
    EXPECT_EQ(b->get_innerHTML(&html), com::DISP_E_EXCEPTION);
    EXPECT_THAT(lastError(), HasSubstr("no body"));
    com::ComPtr<com::IHTMLBodyElement> asBody;
    ASSERT_EQ(b.As(&asBody), com::S_OK);
    com::ComPtr<com::IHTMLTxtRange> range;
    ASSERT_EQ(asBody->createTextRange(&range), com::S_OK);
    EXPECT_EQ(range->pasteHTML(u"<p>lost?</p>"), com::DISP_E_EXCEPTION);

    // A body the page puts back is the body from then on.
    PageOf(backend())->runJavaScript(
        QStringLiteral("document.documentElement.appendChild(document.createElement('body')).textContent = 'back'"));
    com::BSTR text;
    ASSERT_EQ(b->get_innerText(&text), com::S_OK) << lastError();
    EXPECT_EQ(text, u"back");
}

TEST_F(BrowserDocument, InterfacesFollowTheNodesKind)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    com::ComPtr<com::IDispatch> docDisp;
    ASSERT_EQ(browser()->get_Document(&docDisp), com::S_OK);
    auto collection = forms();
    auto b = body();
    ASSERT_TRUE(docDisp && collection && b);
    struct Case {
        const char* label;
        com::ComPtr<com::IUnknown> node;
        bool document, persist, collection, element, bodyElement, form;
    };
    const Case cases[] = {
        {"document", docDisp, true, true, false, false, false, false},
        {"forms", collection, false, false, true, false, false, false},
        {"body", b, false, false, false, true, true, false},
        {"form", form(0), false, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto offered = [&](auto tag) {
            decltype(tag) out;
            return c.node.As(&out) == com::S_OK;
        };
        EXPECT_EQ(offered(com::ComPtr<com::IHTMLDocument2>()), c.document);
        EXPECT_EQ(offered(com::ComPtr<com::IPersistStreamInit>()), c.persist);
        EXPECT_EQ(offered(com::ComPtr<com::IHTMLElementCollection>()), c.collection);
        EXPECT_EQ(offered(com::ComPtr<com::IHTMLElement>()), c.element);
        EXPECT_EQ(offered(com::ComPtr<com::IHTMLBodyElement>()), c.bodyElement);
        EXPECT_EQ(offered(com::ComPtr<com::IHTMLFormElement>()), c.form);
        EXPECT_TRUE(offered(com::ComPtr<com::IDispatch>()));
    }
}

TEST_F(BrowserDocument, PasteHtmlAppendsAtTheEndOfTheBody)
{
    ASSERT_TRUE(loadPage("/p.html", "<html><body><p>first</p></body></html>"));
    for (const char16_t* fragment : {u"<b id='one'>one</b>", u"<i id='two'>two</i>"}) {
        com::ComPtr<com::IHTMLBodyElement> bodyElement;
        ASSERT_EQ(body().As(&bodyElement), com::S_OK);
        com::ComPtr<com::IHTMLTxtRange> range;
        ASSERT_EQ(bodyElement->createTextRange(&range), com::S_OK);
        ASSERT_EQ(range->collapse(com::VARIANT_FALSE), com::S_OK);
        ASSERT_EQ(range->pasteHTML(fragment), com::S_OK) << lastError();
    }
    EXPECT_EQ(read([&](com::BSTR* s) { return body()->get_innerHTML(s); }),
              u"<p>first</p><b id=\"one\">one</b><i id=\"two\">two</i>");
    EXPECT_EQ(read([&](com::BSTR* s) { return body()->get_tagName(s); }), u"BODY");
}

TEST_F(BrowserDocument, BodyTextWithALoneSurrogateIsReadBackUnchanged)
{
    ASSERT_TRUE(loadPage("/lone.html", "<html><body><p id='t'></p><script>"
                                       "document.getElementById('t').textContent = 'x\\ud800y\\ud83d\\ude00z';"
                                       "</script></body></html>"));
    std::u16string text = u"x";
    text += u'\xD800';
    text += u"y\U0001F600z";
    EXPECT_EQ(read([&](com::BSTR* s) { return body()->get_innerText(s); }).substr(0, text.size()), text);
    const std::u16string html = read([&](com::BSTR* s) { return body()->get_innerHTML(s); });
    EXPECT_NE(html.find(text), std::u16string::npos);
}

TEST_F(BrowserDocument, ReferencesFromAnEarlierDocumentFailWithADescription)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    auto oldDocument = document();
    auto oldInput = item<com::IHTMLInputElement>(form(0), Name(u"q"));
    auto oldForms = forms();
    ASSERT_TRUE(oldDocument && oldInput && oldForms);
    ASSERT_TRUE(loadPage("/other.html", "<html><body><form><input name='q' value='new'></form></body></html>"));

    com::ClearErrorInfo();
    com::BSTR value;
    EXPECT_EQ(oldInput->get_value(&value), com::RPC_E_DISCONNECTED);
    EXPECT_THAT(lastError(), HasSubstr("no longer shown"));
    EXPECT_EQ(oldInput->put_value(u"x"), com::RPC_E_DISCONNECTED);
    std::int32_t length = 0;
    EXPECT_EQ(oldForms->get_length(&length), com::RPC_E_DISCONNECTED);
    com::ComPtr<com::IHTMLElement> oldBody;
    EXPECT_EQ(oldDocument->get_body(&oldBody), com::RPC_E_DISCONNECTED);

    auto current = item<com::IHTMLInputElement>(form(0), Name(u"q"));
    ASSERT_TRUE(current);
    EXPECT_EQ(read([&](com::BSTR* s) { return current->get_value(s); }), u"new");
}

}  // namespace
}  // namespace navorin::test
