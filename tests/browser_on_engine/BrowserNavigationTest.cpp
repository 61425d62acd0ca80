/*
 * Drives the browser control against a local test server and checks what a host program sees of a
 * navigation: the events, their dispatch and address, the ready state and the document. A test
 * serves a page, starts a navigation, pumps the event loop until a condition holds, and then
 * compares the recorded events with kFullNavigation. Recorded events pile up until clearEvents(),
 * so a test that looks at a second navigation clears them first. The later tests cover navigations
 * that end in a download, down to the files left on disk and the life of the web engine profile.
 */
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"

#include <navorin/com/ErrorInfo.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <map>

namespace navorin::test {
namespace {

// Adds short forms of the calls these tests repeat; the control, the server and the event record
// come from EngineTest.
class BrowserNavigation : public EngineTest {
protected:
    // Only starts the navigation and returns its HRESULT. Nothing has loaded yet when it returns,
    // so callers pump the event loop afterwards, unlike with navigateAndWait.
    com::HRESULT navigate(const std::u16string& url)
    {
        return browser()->Navigate(url, com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing(),
                                   com::VARIANT::Missing());
    }
    com::READYSTATE readyState()
    {
        com::READYSTATE state{};
        // EXPECT and not ASSERT, because GoogleTest's fatal checks cannot be used in a function
        // that returns a value.
        EXPECT_EQ(browser()->get_ReadyState(&state), com::S_OK);
        return state;
    }
    // Returns the names in the order recorded. With a dispatch given, only events carrying that
    // very pointer count: for a page with one frame the whole list has six names, and the list for
    // either dispatch has three.
    std::vector<std::string> eventNames(com::IDispatch* only = nullptr) const
    {
        std::vector<std::string> names;
        for (const auto& e : events()) {
            if (!only || e.pDisp == only) names.push_back(e.name);
        }
        return names;
    }
};

// Compared as a whole list, so a missing, repeated or misplaced event fails the test.
const std::vector<std::string> kFullNavigation{"BeforeNavigate2", "NavigateComplete2", "DocumentComplete"};

TEST_F(BrowserNavigation, ReportsEventsInOrderWithTheControlsDispatch)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body><p>hello</p></body></html>"));
    for (const auto& e : events()) {
        EXPECT_EQ(e.pDisp, topDispatch()) << e.name;
        EXPECT_EQ(e.url, server().url("/a.html")) << e.name;
    }
    EXPECT_EQ(eventNames(), kFullNavigation);
    EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);

    // Without this the list would still hold the three events of a.html in front of those of
    // b.html.
    clearEvents();
    ASSERT_TRUE(loadPage("/b.html", "<html><body>b</body></html>"));
    // Filtering by the dispatch is itself the check: had the second page been reported under
    // another pointer, this list would come back empty.
    EXPECT_EQ(eventNames(topDispatch()), kFullNavigation) << "the top frame keeps one dispatch";
}

TEST_F(BrowserNavigation, HasNoDocumentBeforeTheFirstNavigation)
{
    com::ComPtr<com::IDispatch> doc;
    // Having no document is a success with a null pointer, so a caller has to test the pointer as
    // well as the HRESULT.
    EXPECT_EQ(browser()->get_Document(&doc), com::S_OK);
    EXPECT_FALSE(doc);
    com::VARIANT result;
    EXPECT_EQ(browser()->Invoke(com::DISPID_DOCUMENT, com::DISPATCH_PROPERTYGET, &result, nullptr), com::S_OK);
    // Through Invoke the same answer keeps its type: a VT_DISPATCH holding null, not VT_EMPTY.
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
    // The variant carries a plain IDispatch; that it really is the document shows in its answering
    // to IHTMLDocument2.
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
    // Three ways to miss: an id that does not exist, a property called as a method, and a write to
    // a property offered here only for reading.
    for (const Case c : {Case{12345, com::DISPATCH_PROPERTYGET}, Case{com::DISPID_DOCUMENT, com::DISPATCH_METHOD},
                         Case{com::DISPID_READYSTATE, com::DISPATCH_PROPERTYPUT}}) {
        // Starts with a value of 7 so that VT_EMPTY afterwards proves Invoke cleared the result,
        // and did not merely leave it alone.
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
    // In turn: nothing, only blanks, an IPv6 bracket left open, no host, a space inside the host,
    // and percent signs with no digits behind them.
    for (const std::u16string& bad :
         {std::u16string(), std::u16string(u"   "), std::u16string(u"http://[::1"), std::u16string(u"http://"),
          std::u16string(u"http://exa mple.com/"), std::u16string(u"%%%")}) {
        com::ClearErrorInfo();
        EXPECT_EQ(navigate(bad), com::E_INVALIDARG) << Utf8(bad);
        EXPECT_FALSE(lastError().empty()) << Utf8(bad);
    }
    // Refusal comes before the first event, so a host's BeforeNavigate2 handler is not asked about
    // such text.
    EXPECT_TRUE(events().empty());
}

TEST_F(BrowserNavigation, FixesUpAnAddressWithoutScheme)
{
    server().addPage("/plain.html", "<html><body>plain</body></html>");
    // The text has a colon before the port but no scheme, so what stands in front of the colon
    // must not be taken for one.
    const std::string noScheme = "127.0.0.1:" + std::to_string(server().port()) + "/plain.html";
    ASSERT_TRUE(navigateAndWait(noScheme));
    EXPECT_EQ(server().requestsFor("/plain.html").size(), 1u);
    // The event reports the completed address, with the scheme, not the text that was passed in.
    EXPECT_EQ(events().back().url, server().url("/plain.html"));
}

TEST_F(BrowserNavigation, ReadyStateIsBelowInteractiveRightAfterNavigate)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body>a</body></html>"));
    server().addPage("/b.html", "<html><body>b</body></html>");
    ASSERT_EQ(navigate(U16(server().url("/b.html"))), com::S_OK);
    // Read with no pumping in between. The state was COMPLETE from a.html; if it only dropped
    // later, a host polling right after Navigate would take the old page for the new one.
    EXPECT_LT(readyState(), com::READYSTATE_INTERACTIVE);
    ASSERT_TRUE(PumpUntil([&] { return readyState() == com::READYSTATE_COMPLETE; }));
}

TEST_F(BrowserNavigation, SlowPageIsInteractiveAndAnswersBeforeItFinishes)
{
    // Sixty seconds is far longer than the 10 s wait below, so the page cannot finish while its
    // form is being looked for.
    server().addSlowPage("/slow.html", "<html><body><form name='early'><input name='q'></form>", 60s);
    ASSERT_EQ(navigate(U16(server().url("/slow.html"))), com::S_OK);
    // Waits for at least INTERACTIVE, so a state that jumps straight to COMPLETE ends the wait too
    // and is then caught by the exact check.
    ASSERT_TRUE(PumpUntil([&] { return readyState() >= com::READYSTATE_INTERACTIVE; }));
    EXPECT_EQ(readyState(), com::READYSTATE_INTERACTIVE);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"BeforeNavigate2", "NavigateComplete2"}));

    auto doc = document();
    ASSERT_TRUE(doc);
    // Starts at -1 to tell a length never read from a page with no forms. Like hr it lives outside
    // the lambda, so the failure message can show the last look.
    std::int32_t length = -1;
    com::HRESULT hr = com::S_OK;
    // Each look reads the forms afresh: a collection held keeps what it was told
    // until then, and the parser may not have reached the form at the first look.
    EXPECT_TRUE(PumpUntil(
        [&] {
            com::ComPtr<com::IHTMLElementCollection> forms;
            hr = doc->get_forms(&forms);
            return com::Succeeded(hr) && forms && com::Succeeded(hr = forms->get_length(&length)) && length == 1;
        },
        10s))
        << "forms: " << length << " " << hr << " " << lastError();
    // Reading the forms must not have waited for the page to end or pushed the state on.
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
    const browser::DocumentWaitResult done = control().NavigateAndWait(U16(deadUrl), 20s);
    ASSERT_EQ(done.outcome, browser::DocumentWait::Failed) << Utf8(done.message());
    // A negative code cannot be an HTTP status: no server answered.
    EXPECT_LT(done.statusCode, 0);
    // The same three events as for a good page, so a host that waits for DocumentComplete goes on
    // after a failure.
    EXPECT_EQ(eventNames(), kFullNavigation);
    EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);
}

TEST_F(BrowserNavigation, CancelInBeforeNavigateStopsTheNavigation)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body>a</body></html>"));
    server().addPage("/blocked.html", "<html><body>blocked</body></html>");
    control().setOnBeforeNavigate2([](QObject*, com::IDispatch*, com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                      com::VARIANT*, com::VARIANT*,
                                      com::VARIANT_BOOL* cancel) { *cancel = com::VARIANT_TRUE; });
    // A cancel by the host is not an error of the call, so Navigate still reports success.
    ASSERT_EQ(navigate(U16(server().url("/blocked.html"))), com::S_OK);
    // Nothing is supposed to happen, so there is no condition to wait for; the fixed time gives a
    // wrongly sent request the chance to show up.
    Pump(1s);
    EXPECT_TRUE(server().requestsFor("/blocked.html").empty());
    EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);
    EXPECT_EQ(PageOf(backend())->url(), QUrl(QString::fromStdString(server().url("/a.html"))));
}

TEST_F(BrowserNavigation, DocumentCompleteFollowsThePagesOwnLoadHandlers)
{
    // The text tells how far the page had come when the event fired. Handlers run in the order
    // they were added, so it reads before, then listener, then listener and onload; only the last
    // means both were done.
    server().addPage("/onload.html", R"(<html><body><p id="p">before</p><script>
addEventListener('load', () => { document.getElementById('p').textContent = 'listener'; });
window.onload = () => { document.getElementById('p').textContent += ' and onload'; };
</script></body></html>)");
    std::string seen;
    com::READYSTATE state{};
    // State and text are taken inside the handler. Read after the wait they would be right even if
    // the event had come too early.
    control().setOnDocumentComplete([&](QObject*, com::IDispatch* pDisp, com::VARIANT*) {
        if (pDisp != topDispatch()) return;
        ASSERT_EQ(browser()->get_ReadyState(&state), com::S_OK);
        auto b = body();
        com::BSTR text;
        // Stays empty if the body or its text cannot be had, which then fails the comparison
        // below.
        if (b && com::Succeeded(b->get_innerText(&text))) seen = Utf8(text);
    });
    ASSERT_TRUE(navigateAndWait(server().url("/onload.html")));
    EXPECT_EQ(state, com::READYSTATE_COMPLETE);
    EXPECT_EQ(seen, "listener and onload");
}

TEST_F(BrowserNavigation, CancelOfThePagesOwnNavigationKeepsThePage)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body>a</body></html>"));
    // Slow to answer, so that the cancel comes before its document.
    server().addDelayedPage("/late.html", "<html><body>late</body></html>", 800ms);
    bool asked = false;
    control().setOnBeforeNavigate2([&](QObject*, com::IDispatch*, com::VARIANT* url, com::VARIANT*, com::VARIANT*,
                                       com::VARIANT*, com::VARIANT*, com::VARIANT_BOOL* cancel) {
        // Cancels only the navigation to late.html and lets others through.
        if (url->vt != com::VT_BSTR || Utf8(url->bstrVal).find("late.html") == std::string::npos) return;
        asked = true;
        *cancel = com::VARIANT_TRUE;
    });
    clearEvents();
    // The navigation starts from the page's script, not from Navigate. The script runs
    // asynchronously, hence the wait for asked.
    PageOf(backend())->runJavaScript(QStringLiteral("location.href = '/late.html'"));
    ASSERT_TRUE(PumpUntil([&] { return asked; }, 5s));
    // Longer than the server's 800 ms delay, so an answer that the cancel failed to stop would
    // have arrived by now.
    Pump(1500ms);
    EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);
    EXPECT_EQ(PageOf(backend())->url(), QUrl(QString::fromStdString(server().url("/a.html"))));
    // Neither the cancelled address nor the page that stays may complete: a.html never stopped
    // being complete.
    for (const auto& e : events()) EXPECT_NE(e.name, "DocumentComplete") << e.url;
    auto b = body();
    ASSERT_TRUE(b);
    com::BSTR text;
    // A live answer from the document shows that the page itself is still there, not just its
    // address.
    ASSERT_EQ(b->get_innerText(&text), com::S_OK) << lastError();
    EXPECT_EQ(Utf8(text), "a");
}

TEST_F(BrowserNavigation, SubframeReportsAllThreeEventsWithItsOwnDispatch)
{
    server().addPage("/inner.html", "<html><body>inner</body></html>");
    ASSERT_TRUE(loadPage("/outer.html", "<html><body><iframe src='/inner.html'></iframe></body></html>"));
    // Three events for the outer page and three for the frame. loadPage may return before the
    // frame's last ones are in.
    ASSERT_TRUE(PumpUntil([&] { return events().size() >= 6; }, 5s));
    com::IDispatch* frame = nullptr;
    for (const auto& e : events()) {
        if (e.pDisp != topDispatch()) {
            // Keeps the last foreign dispatch seen. If the frame's events came under different
            // pointers, the filtered list below would be shorter than three.
            frame = e.pDisp;
            EXPECT_EQ(e.url, server().url("/inner.html")) << e.name;
        }
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(eventNames(frame), kFullNavigation);
    // Each dispatch is checked on its own, so the test does not fix how the two sequences
    // interleave.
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
    // Counts all events, since the navigation leaves no new document whose content could be waited
    // for.
    ASSERT_TRUE(PumpUntil([&] { return eventNames().size() >= 3; }, 10s));
    EXPECT_EQ(eventNames(), kFullNavigation);
    EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);
    EXPECT_EQ(PageOf(backend())->url().path(), QStringLiteral("/start.html"));
}

// Text no other program serves, so a file holding it can only come from this test.
std::string UniquePayload()
{
    // A new 64-bit random number in base 16 each time, so a file left by an earlier run does not
    // match either.
    return "navorin-download-" + QString::number(QRandomGenerator::system()->generate64(), 16).toStdString();
}

// Files directly in dir whose content is payload.
QStringList FilesHolding(const QString& dir, const std::string& payload)
{
    QStringList found;
    // Hidden files are included, because a partly written file may be one; subdirectories are not
    // entered.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        // Comparing sizes first avoids reading every file in shared places such as the temporary
        // directory.
        if (it.fileInfo().size() != static_cast<qint64>(payload.size())) continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().toStdString() == payload) found << path;
    }
    return found;
}

TEST_F(BrowserNavigation, RefusesADownloadAndKeepsThePage)
{
    struct Case {
        const char* name;
        std::string contentType;
        std::map<std::string, std::string> headers;
    };
    // A type the engine cannot show, a header that turns a showable HTML page into a download, and
    // both together.
    const std::vector<Case> cases{
        {"octet-stream", "application/octet-stream", {}},
        {"attachment", "text/html; charset=utf-8", {{"Content-Disposition", "attachment; filename=\"report.html\""}}},
        {"octet-stream attachment",
         "application/octet-stream",
         {{"Content-Disposition", "attachment; filename=d.bin"}}},
    };
    QTemporaryDir downloadDir;
    ASSERT_TRUE(downloadDir.isValid());
    QWebEngineProfile* profile = PageOf(backend())->profile();
    profile->setDownloadPath(downloadDir.path());
    std::vector<QWebEngineDownloadRequest::DownloadState> answered;
    // Qt calls slots in the order they were connected. This one comes after any connected earlier,
    // so the state it records is what they left behind, not the one the request arrived with.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [&](QWebEngineDownloadRequest* request) { answered.push_back(request->state()); });

    const std::string start = server().url("/start.html");
    ASSERT_TRUE(loadPage("/start.html", "<html><body><p>start page</p></body></html>"));
    std::vector<std::string> payloads;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string path = "/file" + std::to_string(i);
        payloads.push_back(UniquePayload());
        server().addPage(path, payloads.back(), c.contentType, c.headers);
        clearEvents();
        answered.clear();
        ASSERT_EQ(navigate(U16(server().url(path))), com::S_OK) << c.name;
        // Waits for both, because the events and the download request reach the test by separate
        // ways and either may be last.
        ASSERT_TRUE(PumpUntil([&] { return eventNames().size() >= 3 && !answered.empty(); }, 10s))
            << c.name << ": " << eventNames().size() << " events, " << answered.size() << " download requests";
        // A little more time, so that a repeated request or a surplus event turns up in the exact
        // comparisons below.
        Pump(100ms);
        EXPECT_EQ(server().requestsFor(path).size(), 1u) << c.name;
        // One entry means the engine asked once; its value means the download had already been
        // refused by then.
        EXPECT_EQ(answered, std::vector{QWebEngineDownloadRequest::DownloadCancelled}) << c.name;
        EXPECT_EQ(eventNames(topDispatch()), kFullNavigation) << c.name;
        // The closing event names the page that is still shown, not the address of the file.
        EXPECT_EQ(events().back().url, start) << c.name << ": the page that stays completes";
        EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE) << c.name;
        EXPECT_EQ(PageOf(backend())->url(), QUrl(QString::fromStdString(start))) << c.name;
        auto b = body();
        ASSERT_TRUE(b) << c.name;
        std::u16string text;
        EXPECT_EQ(b->get_innerText(&text), com::S_OK) << lastError();
        EXPECT_EQ(Utf8(text), "start page") << c.name;
    }

    // The engine writes the start of a download to a file of its own before it asks;
    // refused, that file must go as well.
    const QStringList dirs{downloadDir.path(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                           QDir::tempPath()};
    QStringList left;
    EXPECT_TRUE(PumpUntil(
        [&] {
            // Starts afresh on every round, so a file deleted meanwhile drops out and the failure
            // message lists only what remained at the last look.
            left.clear();
            for (const auto& dir : dirs) {
                // Downloads and the temporary directory may hold files of other programs, so there
                // only files with one of the payloads count.
                for (const auto& payload : payloads) left << FilesHolding(dir, payload);
            }
            return left.isEmpty();
        },
        5s))
        << left.join(QStringLiteral(", ")).toStdString();
    // The test's own directory must hold nothing at all, which also catches an empty or cut-off
    // file that the search by content would miss.
    EXPECT_TRUE(QDir(downloadDir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The control may be destroyed at any moment of a download; its profile must not
// go while the engine still settles the download, yet must go once it has.
enum class DownloadMoment { RequestSent, NavigationComplete, DownloadRequested };

// Runs the navigation fixture once for each moment at which the control is destroyed.
class BrowserDownloadTeardown : public BrowserNavigation, public ::testing::WithParamInterface<DownloadMoment> {};

TEST_P(BrowserDownloadTeardown, ReleasesTheProfileOnlyOnceTheDownloadHasSettled)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body>start</body></html>"));
    server().addPage("/file.bin", UniquePayload(), "application/octet-stream");
    // A QPointer does not keep the profile alive and turns null when it is deleted, so it can
    // watch the release without affecting it.
    QPointer<QWebEngineProfile> profile = PageOf(backend())->profile();
    bool requested = false;
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [&](QWebEngineDownloadRequest*) { requested = true; });
    clearEvents();
    ASSERT_EQ(navigate(U16(server().url("/file.bin"))), com::S_OK);
    switch (GetParam()) {
    case DownloadMoment::RequestSent:
        // The server has the request, but the engine need not have seen the answer yet.
        ASSERT_TRUE(PumpUntil([&] { return !server().requestsFor("/file.bin").empty(); }, 10s));
        break;
    case DownloadMoment::NavigationComplete:
        // The navigation has ended for the host, while the download request may or may not have
        // come; askedBefore below settles which.
        ASSERT_TRUE(PumpUntil([&] { return eventNames().size() >= 3; }, 10s));
        break;
    case DownloadMoment::DownloadRequested: ASSERT_TRUE(PumpUntil([&] { return requested; }, 10s)); break;
    }
    // Copied before the control goes, because the slot could still set requested during the
    // teardown.
    const bool askedBefore = requested;
    destroyControl();
    // Until the engine has asked, the download is surely unsettled and the profile has to outlive
    // the control. Once it has asked, the profile may rightly be gone already, so nothing is
    // claimed.
    if (!askedBefore) {
        EXPECT_TRUE(profile) << "the profile went before the engine asked about the download";
    }
    // The other half of the rule: outliving the control must not become a leak.
    EXPECT_TRUE(PumpUntil([&] { return profile.isNull(); }, 10s)) << "the profile is never released";
}

// GoogleTest numbers the runs by position, so a failure ending in /1 is the NavigationComplete
// case.
INSTANTIATE_TEST_SUITE_P(Moments, BrowserDownloadTeardown,
                         ::testing::Values(DownloadMoment::RequestSent, DownloadMoment::NavigationComplete,
                                           DownloadMoment::DownloadRequested));

}  // namespace
}  // namespace navorin::test
