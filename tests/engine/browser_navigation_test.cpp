/*
 * Checks what a caller of the browser control sees during a navigation: the events, the ready
 * state and the document. Pages come from a local server. loadPage and navigateAndWait wait for
 * the outcome, while navigate only starts the load, so that the states in between can be observed.
 * Events are told apart by their dispatch pointer, which identifies the frame, and tests that
 * follow an earlier page with a new count call clearEvents first.
 */
#include "tests/support/EngineTest.h"

#include "browser/com/ErrorInfo.h"

#include <QUrl>
#include <QWebEnginePage>

namespace navorin::test {
namespace {

class BrowserNavigation : public EngineTest {
protected:
    // Returns the status of starting the load, not of its outcome; the caller pumps events to see
    // the rest. The four optional arguments are passed as missing.
    com::HRESULT navigate(const std::u16string& url)
    {
        return browser()->Navigate(url, com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing(),
                                   com::VARIANT::Missing());
    }
    com::READYSTATE readyState()
    {
        com::READYSTATE state{};
        EXPECT_EQ(browser()->get_ReadyState(&state), com::S_OK);
        return state;
    }
    // Keeps the order of arrival. With only set, it lists the events of that one frame; with
    // nullptr, those of all frames together.
    std::vector<std::string> eventNames(com::IDispatch* only = nullptr) const
    {
        std::vector<std::string> names;
        for (const auto& e : events()) {
            if (!only || e.pDisp == only) names.push_back(e.name);
        }
        return names;
    }
};

const std::vector<std::string> kFullNavigation{"BeforeNavigate2", "NavigateComplete2", "DocumentComplete"};

TEST_F(BrowserNavigation, ReportsEventsInOrderWithTheControlsDispatch)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body><p>hello</p></body></html>"));
    for (const auto& e : events()) {
        EXPECT_EQ(e.pDisp, topDispatch()) << e.name;
        EXPECT_EQ(e.url, server().url("/a.html")) << e.name;
    }
    // The loop above passes when no event was recorded, so this comparison is what proves that
    // they came, once each and in order.
    EXPECT_EQ(eventNames(), kFullNavigation);
    EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);

    clearEvents();
    ASSERT_TRUE(loadPage("/b.html", "<html><body>b</body></html>"));
    EXPECT_EQ(eventNames(topDispatch()), kFullNavigation) << "the top frame keeps one dispatch";
}

TEST_F(BrowserNavigation, HasNoDocumentBeforeTheFirstNavigation)
{
    com::ComPtr<com::IDispatch> doc;
    EXPECT_EQ(browser()->get_Document(&doc), com::S_OK);
    // Having no document is a success with an empty reference, so a caller must test the pointer
    // as well as the status. Through Invoke the same answer is a VT_DISPATCH holding null.
    EXPECT_FALSE(doc);
    com::VARIANT result;
    EXPECT_EQ(browser()->Invoke(com::DISPID_DOCUMENT, com::DISPATCH_PROPERTYGET, &result, nullptr), com::S_OK);
    EXPECT_EQ(result.vt, com::VT_DISPATCH);
    EXPECT_FALSE(result.pdispVal);
    EXPECT_EQ(readyState(), com::READYSTATE_UNINITIALIZED);
}

TEST_F(BrowserNavigation, AnswersPropertyReadsThroughInvoke)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body>x</body></html>"));
    com::VARIANT state;
    ASSERT_EQ(browser()->Invoke(com::DISPID_READYSTATE, com::DISPATCH_PROPERTYGET, &state, nullptr), com::S_OK);
    EXPECT_EQ(state.vt, com::VT_I4);
    EXPECT_EQ(state.lVal, com::READYSTATE_COMPLETE);

    com::VARIANT doc;
    ASSERT_EQ(browser()->Invoke(com::DISPID_DOCUMENT, com::DISPATCH_PROPERTYGET, &doc, nullptr), com::S_OK);
    ASSERT_EQ(doc.vt, com::VT_DISPATCH);
    com::ComPtr<com::IHTMLDocument2> html;
    EXPECT_EQ(doc.pdispVal.As(&html), com::S_OK);
    EXPECT_TRUE(html);
}

TEST_F(BrowserNavigation, InvokeOfAnUnknownMemberFillsTheExceptionInfo)
{
    struct Case {
        com::DISPID id;
        std::uint16_t flags;
    };
    // One unknown member, then two known ones used in a way they do not support: Document called
    // as a method and ReadyState written to.
    for (const Case c : {Case{12345, com::DISPATCH_PROPERTYGET}, Case{com::DISPID_DOCUMENT, com::DISPATCH_METHOD},
                         Case{com::DISPID_READYSTATE, com::DISPATCH_PROPERTYPUT}}) {
        // Starts with a value so that the check for VT_EMPTY shows that a failed call clears the
        // result.
        com::VARIANT result = com::VARIANT::I4(7);
        com::EXCEPINFO info;
        EXPECT_EQ(browser()->Invoke(c.id, c.flags, &result, &info), com::DISP_E_MEMBERNOTFOUND) << c.id;
        EXPECT_EQ(result.vt, com::VT_EMPTY);
        EXPECT_EQ(info.scode, com::DISP_E_MEMBERNOTFOUND);
        EXPECT_FALSE(info.bstrDescription.empty());
    }
}

TEST_F(BrowserNavigation, RefusesAddressesThatAreNotAddresses)
{
    // In turn: empty, only blanks, an unclosed IPv6 bracket, no host, a space in the host, and
    // broken percent escapes.
    for (const std::u16string& bad : {std::u16string(), std::u16string(u"   "), std::u16string(u"http://[::1"),
                                      std::u16string(u"http://"), std::u16string(u"http://exa mple.com/"),
                                      std::u16string(u"%%%")}) {
        // Without this, the message left by the previous address would satisfy the check below.
        com::ClearErrorInfo();
        EXPECT_EQ(navigate(bad), com::E_INVALIDARG) << Utf8(bad);
        EXPECT_FALSE(lastError().empty()) << Utf8(bad);
    }
    // A refused address must fail before BeforeNavigate2 is fired.
    EXPECT_TRUE(events().empty());
}

TEST_F(BrowserNavigation, FixesUpAnAddressWithoutScheme)
{
    server().addPage("/plain.html", "<html><body>plain</body></html>");
    const std::string noScheme = "127.0.0.1:" + std::to_string(server().port()) + "/plain.html";
    ASSERT_TRUE(navigateAndWait(noScheme));
    EXPECT_EQ(server().requestsFor("/plain.html").size(), 1u);
    EXPECT_EQ(events().back().url, server().url("/plain.html"));
}

TEST_F(BrowserNavigation, ReadyStateIsBelowInteractiveRightAfterNavigate)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body>a</body></html>"));
    server().addPage("/b.html", "<html><body>b</body></html>");
    ASSERT_EQ(navigate(U16(server().url("/b.html"))), com::S_OK);
    // Read before any events are pumped, so Navigate itself must lower the state. Otherwise a
    // caller polling for COMPLETE would take the old page for the new one.
    EXPECT_LT(readyState(), com::READYSTATE_INTERACTIVE);
    ASSERT_TRUE(PumpUntil([&] { return readyState() == com::READYSTATE_COMPLETE; }));
}

TEST_F(BrowserNavigation, SlowPageIsInteractiveAndAnswersBeforeItFinishes)
{
    // The 60s delay far exceeds the 10s wait for the form below, so the form has to be found while
    // the page is still loading.
    server().addSlowPage("/slow.html", "<html><body><form name='early'><input name='q'></form>", 60s);
    ASSERT_EQ(navigate(U16(server().url("/slow.html"))), com::S_OK);
    // Waits with >= so that a jump straight to COMPLETE ends the wait and fails the exact check
    // that follows, instead of timing out.
    ASSERT_TRUE(PumpUntil([&] { return readyState() >= com::READYSTATE_INTERACTIVE; }));
    EXPECT_EQ(readyState(), com::READYSTATE_INTERACTIVE);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"BeforeNavigate2", "NavigateComplete2"}));

    auto doc = document();
    ASSERT_TRUE(doc);
    com::ComPtr<com::IHTMLElementCollection> forms;
    ASSERT_EQ(doc->get_forms(&forms), com::S_OK);
    std::int32_t length = -1;
    com::HRESULT hr = com::S_OK;
    // INTERACTIVE does not promise that the form is already parsed, so the count is asked for
    // again until it is 1. A failing status only means another try; the last one is kept for the
    // message.
    EXPECT_TRUE(PumpUntil([&] { return com::Succeeded(hr = forms->get_length(&length)) && length == 1; }, 10s))
        << "forms: " << length << " " << hr << " " << lastError();
    EXPECT_EQ(readyState(), com::READYSTATE_INTERACTIVE);
}

TEST_F(BrowserNavigation, FailedLoadStillCompletes)
{
    // A port nobody listens on: take one from a server that has gone.
    std::string deadUrl;
    {
        TestServer gone;
        deadUrl = gone.url("/nothing.html");
    }
    ASSERT_TRUE(navigateAndWait(deadUrl));
    // A failed load gives the same three events as a good one, so they alone do not tell a caller
    // that the page was reached.
    EXPECT_EQ(eventNames(), kFullNavigation);
    EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);
}

TEST_F(BrowserNavigation, CancelInBeforeNavigateStopsTheNavigation)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body>a</body></html>"));
    server().addPage("/blocked.html", "<html><body>blocked</body></html>");
    control().OnBeforeNavigate2 = [](QObject*, com::IDispatch*, com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                     com::VARIANT*, com::VARIANT*, com::VARIANT_BOOL* cancel) {
        *cancel = com::VARIANT_TRUE;
    };
    // Cancelling is not an error for the caller: Navigate still gives S_OK.
    ASSERT_EQ(navigate(U16(server().url("/blocked.html"))), com::S_OK);
    // The absence of a request is no condition to wait for, so events run for a fixed time in
    // which a request would have arrived.
    Pump(1s);
    EXPECT_TRUE(server().requestsFor("/blocked.html").empty());
    EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);
    EXPECT_EQ(backend().page()->url(), QUrl(QString::fromStdString(server().url("/a.html"))));
}

TEST_F(BrowserNavigation, SubframeReportsAllThreeEventsWithItsOwnDispatch)
{
    server().addPage("/inner.html", "<html><body>inner</body></html>");
    ASSERT_TRUE(loadPage("/outer.html", "<html><body><iframe src='/inner.html'></iframe></body></html>"));
    // Three events for each of the two frames. The checks below go frame by frame, since the order
    // between frames is not part of what is tested.
    ASSERT_TRUE(PumpUntil([&] { return events().size() >= 6; }, 5s));
    com::IDispatch* frame = nullptr;
    for (const auto& e : events()) {
        if (e.pDisp != topDispatch()) {
            frame = e.pDisp;
            EXPECT_EQ(e.url, server().url("/inner.html")) << e.name;
        }
    }
    // Must stop here on null: eventNames(nullptr) would list both frames' events instead of one's.
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(eventNames(frame), kFullNavigation);
    EXPECT_EQ(eventNames(topDispatch()), kFullNavigation);
}

// A navigation that ends without a new document (here a download, which this
// control does not take) must still complete, or a window waiting for it would
// wait for ever.
TEST_F(BrowserNavigation, NavigationWithoutANewDocumentStillCompletes)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body><p>start</p></body></html>"));
    server().addPage("/file.bin", "binary", "application/octet-stream");
    clearEvents();
    ASSERT_EQ(navigate(U16(server().url("/file.bin"))), com::S_OK);
    ASSERT_TRUE(PumpUntil([&] { return eventNames().size() >= 3; }, 10s));
    EXPECT_EQ(eventNames(), kFullNavigation);
    EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);
    // The page shown is still the earlier one, although DocumentComplete was reported for the new
    // navigation.
    EXPECT_EQ(backend().page()->url().path(), QStringLiteral("/start.html"));
}

}  // namespace
}  // namespace navorin::test
