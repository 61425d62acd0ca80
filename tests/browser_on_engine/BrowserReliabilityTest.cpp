/*
 * Checks what callers of the browser control get when the renderer dies, hangs or is busy, when
 * the control is destroyed under them, and how many round trips cached reads cost. The tests load
 * a page through the fixture, take interface pointers from it and then disturb the renderer, the
 * control or the page before reading again. The failure tests tell causes apart by result code and
 * by the text in the thread's error info, so the call timeout is set to suit each case. The
 * caching tests compare the backend's round trip counter before and after a read.
 */
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"

#include <navorin/com/ErrorInfo.h>

#include <gmock/gmock.h>

#include <QObject>
#include <QTimer>
#include <QWebEnginePage>

#include <csignal>
#include <string>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

// The renderer spins for ever once the page has loaded, so no call is answered.
const char kHangingPage[] = R"(<html><body><p id="p">hang</p>
<script>window.addEventListener('load', () => setTimeout(() => { for (;;) {} }, 100));</script>
</body></html>)";

class BrowserReliability : public EngineTest {};

TEST_F(BrowserReliability, KilledRendererFailsThePendingCallAtOnceAndNavigateRecovers)
{
    ASSERT_TRUE(loadPage("/hang.html", kHangingPage));
    auto b = body();
    ASSERT_TRUE(b);
    // Outlasts the page's 100 ms delay, so the renderer already spins when the text is asked for
    // and the call stays pending until the kill.
    Pump(300ms);
    // Far longer than the 300 ms before the kill, so a timeout cannot be what ends the call.
    backend().setCallTimeout(60s);
    // Scheduled before the read, because get_innerText blocks and nothing after it could run in
    // time to kill the renderer.
    killRendererIn(300ms);
    com::BSTR text;
    // Cleared so that the text checked below cannot be left over from an earlier call.
    com::ClearErrorInfo();
    EXPECT_EQ(b->get_innerText(&text), com::E_PROCESS_ABORTED);
    EXPECT_THAT(lastError(), HasSubstr("renderer"));

    // Remembered until the next load: no call waits on the dead renderer.
    EXPECT_EQ(b->get_innerHTML(&text), com::E_PROCESS_ABORTED);
    // The document object itself must still be handed out with the renderer dead; the failure is
    // expected from the call made on it.
    auto doc = document();
    ASSERT_TRUE(doc);
    com::ComPtr<com::IHTMLElement> deadBody;
    com::ClearErrorInfo();
    EXPECT_EQ(doc->get_body(&deadBody), com::E_PROCESS_ABORTED);
    EXPECT_FALSE(lastError().empty());

    ASSERT_TRUE(loadPage("/alive.html", "<html><body>alive again</body></html>"));
    // The body is fetched again, since b belongs to the page whose renderer was killed.
    auto fresh = body();
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->get_innerText(&text), com::S_OK) << lastError();
    EXPECT_EQ(text, u"alive again");
}

TEST_F(BrowserReliability, HungRendererTimesOut)
{
    ASSERT_TRUE(loadPage("/hang.html", kHangingPage));
    Pump(300ms);
    // The page's loop has no end, so this limit is what must end the call; 2 s keeps the test
    // short.
    backend().setCallTimeout(2s);
    // Asked for while the renderer already spins, and still expected to be non-null: the timeout
    // is due on reading the text, not here.
    auto b = body();
    ASSERT_TRUE(b);
    com::BSTR text;
    com::ClearErrorInfo();
    EXPECT_EQ(b->get_innerText(&text), com::E_TIMEOUT);
    EXPECT_THAT(lastError(), HasSubstr("did not answer"));
    EXPECT_TRUE(text.empty());
}

TEST_F(BrowserReliability, DestroyingTheControlFailsThePendingCallAndLaterOnes)
{
    ASSERT_TRUE(loadPage("/hang.html", kHangingPage));
    auto b = body();
    auto doc = document();
    // Taken while the control exists, since the calls after its destruction go through this
    // pointer.
    com::ComPtr<com::IWebBrowser2> web(browser());
    ASSERT_TRUE(b && doc);
    Pump(300ms);
    backend().setCallTimeout(60s);
    // Fires while get_innerText below is still waiting, which requires that wait to run the Qt
    // event loop. The control is thus destroyed with one of its calls on the stack.
    QTimer::singleShot(300ms, context(), [this] { destroyControl(); });
    com::BSTR text;
    com::ClearErrorInfo();
    EXPECT_EQ(b->get_innerText(&text), com::RPC_E_DISCONNECTED);
    EXPECT_THAT(lastError(), HasSubstr("destroyed"));

    com::ComPtr<com::IHTMLElement> again;
    EXPECT_EQ(doc->get_body(&again), com::RPC_E_DISCONNECTED);
    EXPECT_EQ(web->Navigate(u"about:blank", com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing(),
                            com::VARIANT::Missing()),
              com::RPC_E_DISCONNECTED);
    com::ComPtr<com::IDispatch> noDocument;
    EXPECT_EQ(web->get_Document(&noDocument), com::RPC_E_DISCONNECTED);
    // Read late bound, the property says why in the exception information.
    for (const com::DISPID id : {com::DISPID_DOCUMENT, com::DISPID_READYSTATE}) {
        com::VARIANT value;
        com::EXCEPINFO info;
        EXPECT_EQ(web->Invoke(id, com::DISPATCH_PROPERTYGET, &value, &info), com::DISP_E_EXCEPTION) << id;
        EXPECT_EQ(info.scode, com::RPC_E_DISCONNECTED) << id;
        EXPECT_THAT(Utf8(info.bstrDescription), HasSubstr("destroyed")) << id;
    }
    // Lets events still queued after the destruction run while b, doc and web are held, so a late
    // failure would show within this test.
    Pump(200ms);
}

TEST_F(BrowserReliability, DestroyingTheControlInsideAnEventHandlerIsSafe)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body>a</body></html>"));
    // Only registered with the server, not loaded, so that the navigation to it is the one that
    // raises the event.
    server().addPage("/b.html", "<html><body>b</body></html>");
    com::ComPtr<com::IWebBrowser2> web(browser());
    bool destroyed = false;
    control().setOnBeforeNavigate2([&](QObject*, com::IDispatch*, com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                       com::VARIANT*, com::VARIANT*, com::VARIANT_BOOL*) {
        // The handler runs as a copy: what it holds outlives its control.
        destroyControl();
        destroyed = true;
    });
    ASSERT_EQ(web->Navigate(U16(server().url("/b.html")), com::VARIANT::Missing(), com::VARIANT::Missing(),
                            com::VARIANT::Missing(), com::VARIANT::Missing()),
              com::S_OK);
    // Covers a handler that runs after Navigate has returned; Navigate itself must report success
    // either way.
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
    Pump(300ms);
    com::READYSTATE state{};
    EXPECT_EQ(web->get_ReadyState(&state), com::RPC_E_DISCONNECTED);
}

// A page busy right after its load keeps the load's document from naming itself in
// time; the control finishes the navigation anyway, and the document shown must
// then be read as the new one, not refused as one no longer shown.
TEST_F(BrowserReliability, ADocumentTooBusyToNameItselfIsReadAsTheNewOne)
{
    ASSERT_TRUE(loadPage("/first.html", "<html><body><form name='first'></form></body></html>"));
    auto before = body();
    ASSERT_TRUE(before);
    // The loop starts right after load and ends by itself after 2500 ms, so reads made meanwhile
    // are late but do get answered. The form is called second where the earlier page had first,
    // which tells a stale answer from a new one.
    const std::string busy = "<html><body><form name='second'><input name='q'></form><script>"
                             "addEventListener('load', () => setTimeout(() => {"
                             "  const end = Date.now() + 2500; while (Date.now() < end) {} }, 0));"
                             "</script></body></html>";
    ASSERT_TRUE(loadPage("/busy.html", busy));
    auto b = body();
    ASSERT_TRUE(b);
    com::BSTR html;
    ASSERT_EQ(b->get_innerHTML(&html), com::S_OK) << lastError();
    EXPECT_NE(Utf8(html).find("second"), std::string::npos);
    auto doc = document();
    ASSERT_TRUE(doc);
    com::ComPtr<com::IHTMLElementCollection> forms;
    ASSERT_EQ(doc->get_forms(&forms), com::S_OK) << lastError();
    com::ComPtr<com::IDispatch> item;
    ASSERT_EQ(forms->item(com::VARIANT::I4(0), com::VARIANT::Missing(), &item), com::S_OK) << lastError();
    com::ComPtr<com::IHTMLFormElement> form;
    ASSERT_EQ(item.As(&form), com::S_OK);
    com::BSTR name;
    ASSERT_EQ(form->get_name(&name), com::S_OK) << lastError();
    EXPECT_EQ(Utf8(name), "second");
    // What was handed out for the page before stays refused.
    com::BSTR text;
    // The control is alive here, so the code stands for an element whose page has been replaced.
    EXPECT_EQ(before->get_innerText(&text), com::RPC_E_DISCONNECTED);
}

// Walks a 200-field form the way the page automation does and counts round trips.
class BrowserCaching : public BrowserReliability {
protected:
    // Field 7, for one, becomes name f7, id id7 and value v7; the prefixes differ so that a mix-up
    // of properties shows in the comparison.
    static std::string bigForm()
    {
        std::string html = "<html><body><form name='big'>";
        for (int i = 0; i < 200; ++i) {
            html += "<input name='f" + std::to_string(i) + "' id='id" + std::to_string(i) + "' value='v" +
                    std::to_string(i) + "'>";
        }
        return html + "</form></body></html>";
    }
    // Starts at the document and reads its forms on each call, which the invalidation test below
    // expects to drop cached data. EXPECT is used because ASSERT cannot return from a function
    // with a result; callers check the pointer where it matters.
    com::ComPtr<com::IHTMLFormElement> firstForm()
    {
        com::ComPtr<com::IHTMLElementCollection> forms;
        EXPECT_EQ(document()->get_forms(&forms), com::S_OK);
        com::ComPtr<com::IDispatch> disp;
        EXPECT_EQ(forms->item(com::VARIANT::I4(0), com::VARIANT::Str({}), &disp), com::S_OK);
        com::ComPtr<com::IHTMLFormElement> form;
        EXPECT_EQ(disp.As(&form), com::S_OK);
        return form;
    }
    std::u16string nameAt(const com::ComPtr<com::IHTMLFormElement>& form, std::int32_t i)
    {
        com::ComPtr<com::IDispatch> disp;
        EXPECT_EQ(form->item(com::VARIANT::I4(i), com::VARIANT::Str({}), &disp), com::S_OK) << lastError();
        com::ComPtr<com::IHTMLInputElement> input;
        EXPECT_EQ(disp.As(&input), com::S_OK);
        com::BSTR name;
        // Without the interface the name stays empty, so the caller's comparison fails instead of
        // a null pointer being used.
        if (input) {
            EXPECT_EQ(input->get_name(&name), com::S_OK);
        }
        return name;
    }
};

TEST_F(BrowserCaching, WalkOfTwoHundredFieldsTakesAFewRoundTrips)
{
    ASSERT_TRUE(loadPage("/big.html", bigForm()));
    // Counted before the form is fetched, so finding it is part of the allowance too.
    const auto before = RoundTrips(backend());
    auto form = firstForm();
    ASSERT_TRUE(form);
    std::int32_t length = 0;
    ASSERT_EQ(form->get_length(&length), com::S_OK);
    ASSERT_EQ(length, 200);
    // Nothing in the loop pumps events, since running the event loop drops the cache and would
    // cost new round trips.
    for (std::int32_t i = 0; i < length; ++i) {
        com::ComPtr<com::IDispatch> disp;
        ASSERT_EQ(form->item(com::VARIANT::I4(i), com::VARIANT::Str({}), &disp), com::S_OK);
        com::ComPtr<com::IHTMLElement> element;
        ASSERT_EQ(disp.As(&element), com::S_OK);
        com::BSTR id;
        com::BSTR tag;
        ASSERT_EQ(element->get_id(&id), com::S_OK);
        // Read three times because repeated reads of one property must not each go to the page.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(element->get_tagName(&tag), com::S_OK);
        com::ComPtr<com::IHTMLInputElement> input;
        ASSERT_EQ(disp.As(&input), com::S_OK);
        com::BSTR name;
        ASSERT_EQ(input->get_name(&name), com::S_OK);
        const auto n = std::to_string(i);
        ASSERT_EQ(id, U16("id" + n));
        ASSERT_EQ(tag, u"INPUT");
        ASSERT_EQ(name, U16("f" + n));
    }
    // Each field takes six calls: item, id, three times the tag, and name. That makes 1200 for 200
    // fields, against at most 10 round trips, so fields have to arrive in batches.
    EXPECT_LE(RoundTrips(backend()) - before, 10u);
}

TEST_F(BrowserCaching, WritesFreshReadsAndExplicitInvalidationDropTheCache)
{
    ASSERT_TRUE(loadPage("/big.html", bigForm()));
    auto form = firstForm();
    ASSERT_TRUE(form);
    // Fills the cache by reading field 0; the first step then expects field 1 to be there without
    // a round trip.
    EXPECT_EQ(nameAt(form, 0), u"f0");

    // The label is more than a message: the loop below compares it to decide whether a refetch is
    // expected, so renaming the first one changes the test.
    struct Step {
        const char* label;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"nothing happened", [] {}},
        {"a write through the bridge",
         [&] {
             // Writes to field 5 while the loop reads field 1, so a write must drop what is held
             // for other fields as well.
             com::ComPtr<com::IDispatch> disp;
             ASSERT_EQ(form->item(com::VARIANT::I4(5), com::VARIANT::Str({}), &disp), com::S_OK);
             com::ComPtr<com::IHTMLInputElement> input;
             ASSERT_EQ(disp.As(&input), com::S_OK);
             ASSERT_EQ(input->put_value(u"changed"), com::S_OK);
         }},
        {"the document's forms read again",
         [&] {
             com::ComPtr<com::IHTMLElementCollection> forms;
             ASSERT_EQ(document()->get_forms(&forms), com::S_OK);
         }},
        {"explicit invalidation", [&] { InvalidateCaches(backend()); }},
        {"the program's event loop ran", [&] { ProcessPostedEvents(); }},
    };
    for (const Step& step : steps) {
        step.act();
        // Taken after the step has acted, so round trips made by the step itself do not count as a
        // refetch. The read that follows fills the cache again for the next step.
        const auto before = RoundTrips(backend());
        EXPECT_EQ(nameAt(form, 1), u"f1") << step.label;
        const bool refetched = RoundTrips(backend()) > before;
        EXPECT_EQ(refetched, std::string(step.label) != "nothing happened") << step.label;
    }
}

// The page changes the value by itself, the caller pumps nothing: the next read
// that starts at the document sees the change.
TEST_F(BrowserCaching, ValueChangedByThePageIsSeenByTheNextReadOfTheDocument)
{
    ASSERT_TRUE(loadPage("/live.html", R"(<html><body><form><input name='q' value='before'></form>
<script>function later() { document.forms[0].elements[0].value = 'after'; }</script></body></html>)"));
    auto form = firstForm();
    com::ComPtr<com::IDispatch> disp;
    ASSERT_EQ(form->item(com::VARIANT::Str(u"q"), com::VARIANT::Str({}), &disp), com::S_OK);
    com::ComPtr<com::IHTMLInputElement> input;
    ASSERT_EQ(disp.As(&input), com::S_OK);
    com::BSTR value;
    ASSERT_EQ(input->get_value(&value), com::S_OK);
    EXPECT_EQ(value, u"before");
    // Runs the script directly on the engine's page, not through the control's interfaces, so this
    // change is not a write the bridge made itself.
    PageOf(backend())->runJavaScript(QStringLiteral("later()"));
    // runJavaScript returns before the script has run, so it is given time here.
    Pump(200ms);
    // Goes back to the document for a new form instead of reusing the old pointers, as that is the
    // path on which the change must be seen.
    form = firstForm();
    ASSERT_EQ(form->item(com::VARIANT::Str(u"q"), com::VARIANT::Str({}), &disp), com::S_OK);
    ASSERT_EQ(disp.As(&input), com::S_OK);
    ASSERT_EQ(input->get_value(&value), com::S_OK);
    EXPECT_EQ(value, u"after");
}

}  // namespace
}  // namespace navorin::test
