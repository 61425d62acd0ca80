// The document itself: its body, gone and back, pasted into and read with a lone
// surrogate, the interfaces each node offers, and references that outlive their document.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/browser_on_engine/DocumentFixture.h"

#include <navorin/com/ErrorInfo.h>
#include <navorin/com/Stream.h>

#include <gmock/gmock.h>

#include <QWebEnginePage>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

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
    // Cleared first, so the description read below can only come from the call that follows.
    com::ClearErrorInfo();
    EXPECT_EQ(b->get_innerHTML(&html), com::DISP_E_EXCEPTION);
    EXPECT_THAT(lastError(), HasSubstr("no body"));
    com::ComPtr<com::IHTMLBodyElement> asBody;
    // Asking for the body interface and creating a range both succeed with no body there; the
    // failure shows only at pasteHTML, which has to change the page.
    ASSERT_EQ(b.As(&asBody), com::S_OK);
    com::ComPtr<com::IHTMLTxtRange> range;
    ASSERT_EQ(asBody->createTextRange(&range), com::S_OK);
    EXPECT_EQ(range->pasteHTML(u"<p>lost?</p>"), com::DISP_E_EXCEPTION);

    // A body the page puts back is the body from then on.
    PageOf(backend())->runJavaScript(
        QStringLiteral("document.documentElement.appendChild(document.createElement('body')).textContent = 'back'"));
    // The reference is the one taken while the body was gone. It reads the new element, so it
    // stands for whatever body the document has now and not for one particular node.
    com::BSTR text;
    ASSERT_EQ(b->get_innerText(&text), com::S_OK) << lastError();
    EXPECT_EQ(text, u"back");
}

// Checks both directions: a node must offer the interfaces of its kind and must refuse those of
// the others, since callers tell kinds apart by which query succeeds.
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
        // The rows below fill these flags by position, so their order here must match the order of
        // the values there.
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
        // The argument is an empty pointer passed only for its type; decltype makes a fresh
        // pointer of that type to receive the query's result.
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

// Each pass takes a new range over the body and collapses it to its end, so the second fragment
// lands behind the first instead of replacing what is there.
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
    // The markup is written out again by the engine, so ids pasted in single quotes come back in
    // double quotes.
    EXPECT_EQ(read([&](com::BSTR* s) { return body()->get_innerHTML(s); }),
              u"<p>first</p><b id=\"one\">one</b><i id=\"two\">two</i>");
    EXPECT_EQ(read([&](com::BSTR* s) { return body()->get_tagName(s); }), u"BODY");
}

TEST_F(BrowserDocument, BodyTextWithALoneSurrogateIsReadBackUnchanged)
{
    // The doubled backslashes leave the escapes for the page's script to interpret. The lone
    // surrogate is thus made inside the page, as UTF-8 page text has no valid form for it.
    ASSERT_TRUE(loadPage("/lone.html", "<html><body><p id='t'></p><script>"
                                       "document.getElementById('t').textContent = 'x\\ud800y\\ud83d\\ude00z';"
                                       "</script></body></html>"));
    // Six UTF-16 units: x, the lone D800, y, the pair D83D DE00 and z. The lone one is appended as
    // a number because a universal character name may not denote a surrogate.
    std::u16string text = u"x";
    text += u'\xD800';
    text += u"y\U0001F600z";
    // Only the first six units are compared, so text the engine may add after the paragraph does
    // not matter.
    EXPECT_EQ(read([&](com::BSTR* s) { return body()->get_innerText(s); }).substr(0, text.size()), text);
    const std::u16string html = read([&](com::BSTR* s) { return body()->get_innerHTML(s); });
    EXPECT_NE(html.find(text), std::u16string::npos);
}

TEST_F(BrowserDocument, ReferencesFromAnEarlierDocumentFailWithADescription)
{
    ASSERT_TRUE(loadPage("/forms.html", kFormsPage));
    auto oldDocument = document();
    // Both pages have a field named q. An old reference that was looked up again by name would
    // find the new field and answer, instead of failing as it must.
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
    // Unlike a document that merely lacks a body, where get_body succeeds, a replaced document
    // fails at this call already.
    EXPECT_EQ(oldDocument->get_body(&oldBody), com::RPC_E_DISCONNECTED);

    auto current = item<com::IHTMLInputElement>(form(0), Name(u"q"));
    ASSERT_TRUE(current);
    // Still the page's own value, so the refused write of x above did not reach the field of the
    // same name here.
    EXPECT_EQ(read([&](com::BSTR* s) { return current->get_value(s); }), u"new");
}

}  // namespace
}  // namespace navorin::test
