/*
 * Tests loading and saving a whole HTML document through IPersistStreamInit on the browser's live
 * document. The fixture calls document() afresh for each step, so a save or a look at the page
 * after a load goes to the document then in place, not to one held from before. load feeds a
 * string through a TestStream, save collects what was written, and the form name or body text,
 * read over COM, tells which page is live.
 */
#include "tests/support/EngineTest.h"
#include "tests/support/TestStream.h"

#include <navorin/com/ErrorInfo.h>
#include <navorin/com/Stream.h>

#include <gmock/gmock.h>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

class BrowserPersist : public EngineTest {
protected:
    com::ComPtr<com::IPersistStreamInit> persist()
    {
        com::ComPtr<com::IPersistStreamInit> p;
        auto doc = document();
        EXPECT_TRUE(doc);
        if (doc) {
            EXPECT_EQ(doc.As(&p), com::S_OK);
        }
        return p;
    }
    // A test passes keep to hold on to the stream after the load and count the reads that came
    // after the poisoning.
    com::HRESULT load(const std::string& html, com::ComPtr<TestStream>* keep = nullptr)
    {
        auto stream = com::MakeCom<TestStream>(html);
        const com::HRESULT hr = persist()->Load(stream.get());
        // The caller frees its stream as soon as Load returns.
        stream->poison();
        if (keep) *keep = stream;
        return hr;
    }
    std::string save()
    {
        auto stream = com::MakeCom<TestStream>();
        EXPECT_EQ(persist()->Save(stream.get(), 1), com::S_OK) << lastError();
        return stream->content();
    }
    std::u16string firstFormName()
    {
        com::ComPtr<com::IHTMLElementCollection> forms;
        EXPECT_EQ(document()->get_forms(&forms), com::S_OK);
        com::ComPtr<com::IDispatch> disp;
        EXPECT_EQ(forms->item(com::VARIANT::I4(0), com::VARIANT::Str({}), &disp), com::S_OK) << lastError();
        com::ComPtr<com::IHTMLFormElement> form;
        // A first item that is not a form gives this marker, so the comparison in the test fails
        // with readable text.
        if (com::Failed(disp.As(&form)) || !form) return u"<no form>";
        com::BSTR name;
        EXPECT_EQ(form->get_name(&name), com::S_OK);
        return name;
    }
    std::string bodyText()
    {
        com::ComPtr<com::IHTMLElement> body;
        EXPECT_EQ(document()->get_body(&body), com::S_OK);
        com::BSTR text;
        if (body) {
            EXPECT_EQ(body->get_innerText(&text), com::S_OK);
        }
        return Utf8(text);
    }
};

TEST_F(BrowserPersist, LoadReplacesTheDocumentBeforeItReturns)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body><form name='old'></form></body></html>"));
    // Held across the load, so that the replaced document can be asked again afterwards and must
    // answer as disconnected.
    auto oldDocument = document();
    com::ComPtr<TestStream> stream;
    // The bytes c3 a9 are é in UTF-8 and the page declares no charset, so the body text below also
    // shows how undeclared bytes are read.
    ASSERT_EQ(
        load("<html><body><form name='loaded'><input name='x'></form><p>caf\xc3\xa9</p></body></html>\r\n", &stream),
        com::S_OK)
        << lastError();
    com::READYSTATE state{};
    ASSERT_EQ(browser()->get_ReadyState(&state), com::S_OK);
    EXPECT_GE(state, com::READYSTATE_INTERACTIVE);
    EXPECT_EQ(firstFormName(), u"loaded");
    EXPECT_EQ(bodyText(), "caf\xc3\xa9");

    com::ComPtr<com::IHTMLElement> oldBody;
    EXPECT_EQ(oldDocument->get_body(&oldBody), com::RPC_E_DISCONNECTED);

    // Lets the event loop run on, so that a late read of the stream or a late change of page would
    // still show.
    Pump(300ms);
    EXPECT_EQ(stream->readsAfterPoison(), 0);
    EXPECT_EQ(firstFormName(), u"loaded");
}

TEST_F(BrowserPersist, LoadsIntoABlankPageRightAfterItBecomesInteractive)
{
    ASSERT_EQ(browser()->Navigate(u"about:blank", com::VARIANT::Missing(), com::VARIANT::Missing(),
                                  com::VARIANT::Missing(), com::VARIANT::Missing()),
              com::S_OK);
    com::READYSTATE state{};
    // 3 is READYSTATE_INTERACTIVE; the load starts there, without waiting for 4, complete.
    ASSERT_TRUE(PumpUntil([&] { return com::Succeeded(browser()->get_ReadyState(&state)) && state >= 3; }));
    ASSERT_TRUE(document());
    ASSERT_EQ(load("<html><body><form name='blank'></form></body></html>"), com::S_OK) << lastError();
    EXPECT_EQ(firstFormName(), u"blank");
}

TEST_F(BrowserPersist, LoadTakesADocumentOfThreeMegabytes)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body>start</body></html>"));
    std::string html = "<html><body>";
    // One paragraph is 1008 bytes, so after the 12 opening bytes the loop adds 3121 of them to
    // reach 3,145,728.
    const std::string paragraph = "<p>" + std::string(1000, 'x') + "</p>\n";
    while (html.size() < 3 * 1024 * 1024) html += paragraph;
    // The form comes last, so finding its name proves that the document was read to its end.
    html += "<form name='tail'></form></body></html>";
    ASSERT_EQ(load(html), com::S_OK) << lastError();
    EXPECT_EQ(firstFormName(), u"tail");
    EXPECT_GT(save().size(), 3u * 1024 * 1024);
}

TEST_F(BrowserPersist, SaveWritesTheDoctypeAndTheDocumentAsDeclaredUtf8)
{
    struct Case {
        const char* page;
        const char* saved;
    };
    const Case cases[] = {
        {"<!DOCTYPE html><html><head></head><body><p id=\"x\">caf\xc3\xa9</p></body></html>",
         "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p id=\"x\">caf\xc3\xa9</p></body></html>"},
        {"<html><head></head><body>no doctype</body></html>",
         "<html><head><meta charset=\"utf-8\"></head><body>no doctype</body></html>"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(loadPage("/save.html", c.page));
        EXPECT_EQ(save(), c.saved);
    }
}

TEST_F(BrowserPersist, SaveKeepsCharactersBeyondTheBasicPlaneAndMarksALoneSurrogate)
{
    ASSERT_TRUE(loadPage("/lone.html", "<html><head></head><body><p id='t'></p><script>"
                                       "document.getElementById('t').textContent = 'x\\ud800y\\ud83d\\ude00z';"
                                       "</script></body></html>"));
    EXPECT_THAT(save(), HasSubstr("<p id=\"t\">x?y\xF0\x9F\x98\x80z</p>"));
}

TEST_F(BrowserPersist, SaveReportsAFailingStream)
{
    ASSERT_TRUE(loadPage("/save.html", "<html><body>text</body></html>"));
    auto stream = com::MakeCom<TestStream>();
    stream->failWritesWith(com::STG_E_MEDIUMFULL);
    com::ClearErrorInfo();
    EXPECT_EQ(persist()->Save(stream.get(), 1), com::STG_E_MEDIUMFULL);
    EXPECT_FALSE(lastError().empty());
}

TEST_F(BrowserPersist, SavedDocumentLoadsBackToTheSameDocument)
{
    ASSERT_TRUE(
        loadPage("/round.html", "<!DOCTYPE html><html><head></head><body><form name='r'></form></body></html>"));
    const std::string saved = save();
    ASSERT_EQ(load(saved), com::S_OK) << lastError();
    // The first save put a charset declaration in the head. Equal text here means that saving the
    // reloaded document adds no second one.
    EXPECT_EQ(save(), saved);
    EXPECT_EQ(firstFormName(), u"r");
}

}  // namespace
}  // namespace navorin::test
