// The control's waits for a document under exact event sequences of the test
// double: what a real engine shows only by chance.
#include "browser/control/NestedWait.h"
#include "tests/double/FakeEngine.h"
#include "tests/support/Wait.h"
#include <navorin/control/BrowserControl.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace navorin::test {
namespace {

using browser::DocumentWait;
using namespace std::chrono_literals;

// Puts a control on a fake engine whose events the case raises by hand. The waits run an event
// loop on this same thread, so events are either queued with later() before the wait starts or
// raised inside its action.
class ControlWait : public ::testing::Test {
protected:
    ControlWait()
    {
        auto fakeEngine = std::make_unique<FakeEngine>(browser, &window);
        // Taken before the move, after which the control owns the engine; the pointer must not be
        // used once the control is deleted.
        engine = fakeEngine.get();
        control = new browser::BrowserControl(std::move(fakeEngine), &window);
    }

    // Raises these events from the event loop, once the wait is under way.
    void later(std::function<void()> events) { QTimer::singleShot(0, control, std::move(events)); }

    // Raises the error with the browser's own dispatch as its source, which makes it the top
    // frame's. What the sink writes to cancel is not looked at.
    void fireError(const std::u16string& url, std::int32_t status)
    {
        com::VARIANT vUrl = com::VARIANT::Str(url);
        com::VARIANT target = com::VARIANT::Str({});
        com::VARIANT code = com::VARIANT::I4(status);
        com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
        browser->Sink()->NavigateError(browser->Self(), &vUrl, &target, &code, &cancel);
    }

    com::ComPtr<FakeBrowser> browser = FakeBrowser::Make();
    QWidget window;
    FakeEngine* engine = nullptr;
    browser::BrowserControl* control = nullptr;
};

TEST_F(ControlWait, ASubframesDocumentDoesNotEndTheWaitForTheTopFrames)
{
    const auto frame = FakeBrowser::Make();
    later([&] {
        browser->FireBeforeNavigate2(u"http://page.test/");
        browser->FireNavigation(u"http://frame.test/", frame->Self());
        browser->FireNavigateComplete2(u"http://page.test/");
        browser->FireDocumentComplete(u"http://page.test/");
    });
    const auto result = control->WaitForDocumentAfter([] {}, 5s);
    EXPECT_EQ(result.outcome, DocumentWait::Complete);
    EXPECT_EQ(result.url, u"http://page.test/");
}

TEST_F(ControlWait, AnErrorBeforeTheDocumentMakesItAFailureWithItsStatus)
{
    // The document still completes after the error, so DocumentComplete alone cannot tell success
    // from failure; the error seen before it has to be remembered.
    later([&] {
        browser->FireBeforeNavigate2(u"http://page.test/missing");
        fireError(u"http://page.test/missing", 503);
        browser->FireDocumentComplete(u"http://page.test/missing");
    });
    const auto result = control->WaitForDocumentAfter([] {}, 5s);
    EXPECT_EQ(result.outcome, DocumentWait::Failed);
    EXPECT_EQ(result.statusCode, 503);
    EXPECT_EQ(result.message(), u"The navigation to http://page.test/missing failed: HTTP 503 Service Unavailable.");
}

TEST(NavigationErrorText, NamesTheErrorAndKeepsItsNumber)
{
    // The rows cover both a known and an unknown number of each kind: a status without a known
    // phrase keeps only its number, as 418 does. An HRESULT is shown in hex, and E_FAIL also as
    // the signed number it is stored as: 0x80004005 less 2^32 is -2147467259.
    const struct {
        std::int32_t status;
        std::u16string text;
    } cases[] = {
        {404, u"HTTP 404 Not Found"},
        {418, u"HTTP 418"},
        {-105, u"the host name could not be resolved (net error -105)"},
        {-102, u"the connection was refused (net error -102)"},
        {-999, u"net error -999"},
        {com::E_INVALIDARG, u"the address is not valid (HRESULT 0x80070057)"},
        {com::E_FAIL, u"status -2147467259 (HRESULT 0x80004005)"},
    };
    for (const auto& c : cases) EXPECT_EQ(browser::NavigationErrorText(c.status), c.text) << c.status;
}

TEST_F(ControlWait, AnExistingLocalFileIsNavigatedToAsItsFileAddress)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Opening for writing creates the file, empty; only its existence matters here.
    QFile(dir.filePath(QStringLiteral("form.html"))).open(QIODevice::WriteOnly);
    // The current directory belongs to the whole process, so it is put back before the temporary
    // one is removed.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    std::vector<std::u16string> navigated;
    // Records the address that reaches the browser and raises no events, so the three short waits
    // have no document to end them. The relative name that exists becomes a file address, the
    // missing one passes unchanged, and so does the http address although its host is spelt like
    // the file.
    browser->OnNavigate = [&](const std::u16string& url) { navigated.push_back(url); };
    (void)control->NavigateAndWait(u"form.html", 10ms);
    (void)control->NavigateAndWait(u"missing.html", 10ms);
    (void)control->NavigateAndWait(u"http://form.html/", 10ms);
    QDir::setCurrent(before);
    const std::vector<std::u16string> expected = {
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("form.html"))).toString().toStdU16String(), u"missing.html",
        u"http://form.html/"};
    EXPECT_EQ(navigated, expected);
}

TEST_F(ControlWait, ARendererEndingRightAfterTheDocumentEndsTheWaitAsEnded)
{
    // A dying renderer's navigation is finished first, then its end reported, in
    // one go: the document the wait saw complete is gone.
    later([&] {
        browser->FireNavigation(u"http://page.test/");
        // Raised in the same queued call as the document, so the wait cannot return between the
        // two and has to let the later event decide.
        engine->FireRendererTerminated();
    });
    EXPECT_EQ(control->WaitForDocumentAfter([] {}, 5s).outcome, DocumentWait::RendererEnded);
}

TEST_F(ControlWait, ANavigateThatIsRefusedFailsAtOnceWithItsStatus)
{
    // No event follows, so the status and the url can come only from the refused call and the
    // address asked for. A wait that missed the refusal would sit out its 30 s.
    browser->FailOn("Navigate", Fault(com::E_INVALIDARG, u"bad address"));
    const auto result = control->NavigateAndWait(u"nowhere", 30s);
    EXPECT_EQ(result.outcome, DocumentWait::Failed);
    EXPECT_EQ(result.statusCode, com::E_INVALIDARG);
    EXPECT_EQ(result.url, u"nowhere");
}

TEST_F(ControlWait, AnActionThatDestroysTheControlEndsTheWaitAtOnce)
{
    // A wait that went on for the control that is gone would end TimedOut.
    const auto result = control->WaitForDocumentAfter([&] { delete control; }, 5s);
    // The action deleted it in the middle of the control's own method, so the old address must not
    // be used again.
    control = nullptr;
    EXPECT_EQ(result.outcome, DocumentWait::Destroyed) << "the wait went on for a control that is gone";
}

// A wait that gives its navigation a time to begin: only the begin counts, and
// once begun the navigation has the whole deadline for its document.
TEST_F(ControlWait, ANavigationNotBegunInItsTimeEndsTheWaitThenAndOneBegunHasTheDeadline)
{
    enum class When { Never, InTheAction, FromTheLoop, BegunButLate, CancelledInTime };
    // Each wait has 100 ms to begin and 5 s in all. The document at 300 ms comes after the time to
    // begin, yet must count when the start was in time; the start at 1 s lies within the 5 s, yet
    // must not.
    const struct {
        const char* name;
        When when;
        DocumentWait outcome;
    } cases[] = {
        {"no navigation", When::Never, DocumentWait::NotStarted},
        {"begun inside the action, complete after the time to begin", When::InTheAction, DocumentWait::Complete},
        {"begun from the event loop in time", When::FromTheLoop, DocumentWait::Complete},
        {"begun after its time", When::BegunButLate, DocumentWait::NotStarted},
        {"cancelled in time", When::CancelledInTime, DocumentWait::Cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto complete = [this] {
            browser->FireNavigateComplete2(u"http://page.test/");
            browser->FireDocumentComplete(u"http://page.test/");
        };
        std::function<void()> action = [] {};
        switch (c.when) {
        case When::Never: break;
        case When::InTheAction:
            // Raised before the wait's loop turns even once, so the wait has to be listening
            // before it calls the action.
            action = [&] { browser->FireBeforeNavigate2(u"http://page.test/"); };
            QTimer::singleShot(300ms, control, complete);
            break;
        case When::FromTheLoop:
            later([&] { browser->FireBeforeNavigate2(u"http://page.test/"); });
            QTimer::singleShot(300ms, control, complete);
            break;
        case When::BegunButLate:
            QTimer::singleShot(1s, control, [&] { browser->FireNavigation(u"http://page.test/"); });
            break;
        case When::CancelledInTime:
            // The navigation begins in time and is then refused by this handler, so the outcome is
            // Cancelled although no document follows, not NotStarted.
            control->setOnBeforeNavigate2([](QObject*, com::IDispatch*, com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                             com::VARIANT*, com::VARIANT*,
                                             com::VARIANT_BOOL* cancel) { *cancel = com::VARIANT_TRUE; });
            later([&] { browser->FireBeforeNavigate2(u"http://page.test/"); });
            break;
        }
        const auto result = control->WaitForDocumentAfter(action, 5s, 100ms);
        EXPECT_EQ(result.outcome, c.outcome) << QString::fromStdU16String(result.message()).toStdString();
        if (c.outcome == DocumentWait::NotStarted) {
            // The result gives the limit that ran out, the 100 ms to begin and not the 5 s, and
            // the message takes its 0.1 s from there.
            EXPECT_EQ(result.timeout, 100ms);
            EXPECT_EQ(result.message(),
                      u"No navigation began within 0.1 s of the action, so the page stays as it was.");
        }
        if (c.outcome == DocumentWait::Complete) {
            EXPECT_EQ(result.url, u"http://page.test/");
        }
        // The pump has to outlast the late navigation: its wait ends after about 100 ms, which
        // leaves some 900 ms of the 1 s timer. The handler goes first so that it cannot cancel
        // anything raised then.
        control->setOnBeforeNavigate2({});
        // What a case left queued is spent before the next one.
        Pump(1200ms);
    }
}

TEST_F(ControlWait, AWaitInsideAHandlerEndsAndSoDoesTheOneAroundIt)
{
    // The events are queued rather than raised inside Navigate, so they arrive once the wait's
    // loop is running.
    browser->OnNavigate = [&](const std::u16string& url) { later([&, url] { browser->FireNavigation(url); }); };
    browser::DocumentWaitResult inner;
    bool nested = false;
    control->setOnDocumentComplete([&](QObject*, com::IDispatch*, com::VARIANT* url) {
        // The second document calls this handler again from within the inner wait. The flag is set
        // before that wait starts, so the repeated call returns and no third wait begins.
        if (nested || url->bstrVal != u"http://first.test/") return;
        nested = true;
        inner = control->NavigateAndWait(u"http://second.test/", 5s);
    });
    const auto outer = control->NavigateAndWait(u"http://first.test/", 5s);
    EXPECT_EQ(inner.outcome, DocumentWait::Complete);
    EXPECT_EQ(inner.url, u"http://second.test/");
    // The one around it ends with the document shown by then.
    EXPECT_EQ(outer.outcome, DocumentWait::Complete);
    // The first document started the handler, but the outer wait can return only after the inner
    // one has, and by then the second document is shown.
    EXPECT_EQ(outer.url, u"http://second.test/");
}

TEST_F(ControlWait, AWaitPastTheDepthCapIsRefusedBeforeItStartsAnything)
{
    // Waits begun one inside another, the outer ones the control's own or any
    // other nested wait of the thread; one document ends all the control's.
    struct Case {
        const char* name;
        // How many of the waits around the innermost are the control's; otherWaits counts the
        // plain nested ones outside them.
        int controlWaits;
        int otherWaits;
        bool refused;
    };
    // The innermost wait comes on top of the sum: 7 + 0 makes it the eighth, which is allowed, and
    // 8 + 0 the ninth, which is refused. With 4 + 4 it is again the ninth, though only the fifth
    // of the control, which shows that the depth is counted across all nested waits of the thread.
    const Case cases[] = {
        {"the eighth wait of the control", 7, 0, false},
        {"the ninth wait of the control", 8, 0, true},
        {"the ninth, inside other waits and the control's", 4, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> navigated;
        browser->OnNavigate = [&](const std::u16string& url) {
            navigated.push_back(url);
            later([&, url] { browser->FireNavigation(url); });
        };
        std::optional<browser::DocumentWaitResult> innermost;
        bool actionRan = false;
        std::vector<DocumentWait> outer;
        // Here n is the number of waits already open. With 4 and 4, levels 0 to 3 open plain
        // waits, 4 to 7 open the control's, and level 8 runs the innermost.
        std::function<void(int)> level = [&](int n) {
            if (n == c.controlWaits + c.otherWaits) {
                innermost = control->NavigateAndWait(u"http://inner.test/", 5s);
                (void)control->WaitForDocumentAfter([&] { actionRan = true; }, 10ms);
                // Whatever the innermost did, this ends every wait around it.
                browser->FireNavigation(u"http://end.test/");
                return;
            }
            if (n < c.otherWaits) {
                browser::NestedWait other(5s);
                QTimer::singleShot(0, other.context(), [&, n] {
                    level(n + 1);
                    // Reached only when the deeper levels have returned, so the waits unwind from
                    // the inside out. run() below blocks until then, which keeps other alive for
                    // the reference held here.
                    other.finish();
                });
                EXPECT_EQ(other.run(), browser::NestedWait::End::Finished);
                return;
            }
            // Queued before the wait starts, so the next level runs inside this wait's loop and is
            // truly nested in it.
            later([&, n] { level(n + 1); });
            outer.push_back(control->WaitForDocumentAfter([] {}, 5s).outcome);
        };
        level(0);
        ASSERT_TRUE(innermost.has_value());
        // One entry for each of the control's waits, all ended by a document: a refusal further in
        // must not disturb the waits around it.
        EXPECT_EQ(outer, std::vector<DocumentWait>(static_cast<std::size_t>(c.controlWaits), DocumentWait::Complete));
        if (c.refused) {
            EXPECT_EQ(innermost->outcome, DocumentWait::Failed);
            EXPECT_EQ(innermost->statusCode, com::E_UNEXPECTED);
            EXPECT_EQ(
                innermost->message(),
                u"The navigation to http://inner.test/ failed: waits are nested too deeply (HRESULT 0x8000ffff).");
            EXPECT_TRUE(navigated.empty()) << "a refused wait navigated";
            EXPECT_FALSE(actionRan) << "a refused wait ran its action";
        } else {
            EXPECT_EQ(innermost->outcome, DocumentWait::Complete)
                << QString::fromStdU16String(innermost->message()).toStdString();
            EXPECT_EQ(navigated, std::vector<std::u16string>{u"http://inner.test/"});
            EXPECT_TRUE(actionRan);
        }
        // Every wait, refused or not, must give its level back, or the next row would start with
        // less room than its numbers assume.
        EXPECT_EQ(browser::NestedWait::depth(), 0);
    }
}

TEST_F(ControlWait, AWaitStartedFromAQueuedCallGetsTheEventsQueuedBehindIt)
{
    // Both are queued before either runs, as the engine queues its work behind a
    // handler that is about to wait: the wait runs inside the first, and the
    // document comes in the second. A loop that left the second undelivered
    // would wait out its deadline.
    std::optional<browser::DocumentWaitResult> result;
    later([&] { result = control->WaitForDocumentAfter([] {}, 5s); });
    later([&] { browser->FireNavigation(u"http://page.test/"); });
    // The 20 s outlast the wait's own 5 s, so a wait that timed out still returns and shows its
    // outcome below. Stopping here on failure keeps the empty result from being read.
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }, 20s));
    EXPECT_EQ(result->outcome, DocumentWait::Complete) << QString::fromStdU16String(result->message()).toStdString();
    EXPECT_EQ(result->url, u"http://page.test/");
}

}  // namespace
}  // namespace navorin::test
