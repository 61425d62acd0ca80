// The control under what pages no one here wrote do: dialogs, stuck and killed
// renderers, forged frame events, failed navigations.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"

#include <navorin/com/ErrorInfo.h>

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

// Drives the control against a local test server with pages that open dialogs, block their
// renderer, forge load events or fail to load, and checks that calls and navigations still end in
// a defined way. The shared helpers start a navigation, turn the body's text or its failure into
// one string, and count completions of the top document in the recorded events. Tests with several
// variants take their rows from a table of cases. Policies, timeouts and handlers are set before
// the page that needs them is loaded. Much of the outcome arrives through the event loop, so tests
// pump it before they judge.
class BrowserFaults : public EngineTest {
protected:
    // Hands back Navigate's own result and does not wait for the page; a caller that needs the
    // page to get anywhere must pump events afterwards.
    com::HRESULT navigate(const std::string& url)
    {
        return browser()->Navigate(U16(url), com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing(),
                                   com::VARIANT::Missing());
    }
    // The body's text, or the failure's description.
    std::string bodyText()
    {
        // Failures become marked strings, so a mismatch prints its cause and the function can be
        // polled while a page is not yet able to answer.
        com::ComPtr<com::IHTMLDocument2> doc = document();
        if (!doc) return "<no document>";
        com::ComPtr<com::IHTMLElement> b;
        if (com::Failed(doc->get_body(&b))) return "<error> " + lastError();
        if (!b) return "<no body>";
        com::BSTR text;
        if (com::Failed(b->get_innerText(&text))) return "<error> " + lastError();
        return Utf8(text);
    }
    std::size_t topCompletions() const
    {
        std::size_t n = 0;
        // Adds one for each event that passes both tests. Completions of frames carry another
        // dispatch object and are left out.
        for (const auto& e : events()) n += e.name == "DocumentComplete" && e.pDisp == topDispatch();
        return n;
    }
};

// --- dialogs -------------------------------------------------------------------

const char kDialogPage[] = R"(<html><body><p id="out"></p><script>
  alert('hello');
  const c = confirm('sure?');
  const p = prompt('name?', 'default');
  document.getElementById('out').textContent = 'confirm=' + c + ' prompt=' + p;
</script></body></html>)";

struct DialogCase {
    const char* name;
    browser::DialogPolicy policy;
    // When false, the handler still sees each dialog but gives no answer, which leaves the
    // decision to the policy.
    bool handlerAnswers;
    const char* expected;
};

class BrowserDialogs : public BrowserFaults, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(BrowserDialogs, AreAnsweredWithoutAPersonAndTheLoadCompletes)
{
    const DialogCase& c = GetParam();
    control().setDialogPolicy(c.policy);
    std::vector<browser::DialogKind> seen;
    // The handler writes to locals of this test by reference, so they are declared before it and
    // are read only after the load has finished.
    control().setOnPageDialog([&](QObject*, const browser::PageDialog& d) -> std::optional<browser::DialogAnswer> {
        seen.push_back(d.kind);
        if (!c.handlerAnswers) return std::nullopt;
        if (d.kind == browser::DialogKind::Prompt) {
            // The page's suggested text must reach the handler, even though the answer given here
            // replaces it.
            EXPECT_EQ(d.defaultText, u"default");
            return browser::DialogAnswer{true, u"typed"};
        }
        return browser::DialogAnswer{true, {}};
    });
    ASSERT_TRUE(loadPage("/dialogs.html", kDialogPage));
    // The page joins the results into one line. A cancelled prompt returns null to the script,
    // which is written out as the word null, so a default run reads confirm=false prompt=null.
    EXPECT_EQ(bodyText(), c.expected);
    // Each dialog blocks the script until it is answered, so the kinds come in the order written.
    // They are recorded in the rows where the handler declines as well.
    EXPECT_EQ(seen, (std::vector<browser::DialogKind>{browser::DialogKind::Alert, browser::DialogKind::Confirm,
                                                      browser::DialogKind::Prompt}));
}

// The second row accepts the confirm and still expects a null prompt. The last row uses the
// default policy, which alone gives false and null, so true and typed can only have come from the
// handler.
INSTANTIATE_TEST_SUITE_P(Policies, BrowserDialogs,
                         ::testing::Values(DialogCase{"Default", {}, false, "confirm=false prompt=null"},
                                           DialogCase{"ConfirmAccepted",
                                                      {browser::DialogPolicy::Mode::AnswerAtOnce, true, true},
                                                      false,
                                                      "confirm=true prompt=null"},
                                           DialogCase{"HandlerAnswers", {}, true, "confirm=true prompt=typed"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Here the box is really shown, and the test plays the person through a timer, because the dialog
// and the attempted call both have to happen while the event loop runs.
TEST_F(BrowserFaults, ShownDialogIsModalToTheWindowAndCallsFailMeanwhile)
{
    control().setDialogPolicy({browser::DialogPolicy::Mode::ShowToPerson});
    // The timeout of 0 lets ask() return before the question opens. The answer is kept on the body
    // element, where it can be read after the box has closed.
    ASSERT_TRUE(loadPage("/later.html", R"(<html><body><p>page</p>
<script>function ask() { setTimeout(() => { document.body.dataset.answer = String(confirm('go on?')); }, 0); }</script>
</body></html>)"));
    // S_OK doubles as the mark for not yet tried. The wait below ends when the call has failed; a
    // call that wrongly succeeded would leave it to run out after 10 s.
    com::HRESULT during = com::S_OK;
    std::string why;
    bool modal = false;
    QElapsedTimer clock;
    // The person: looks at the box, tries the page meanwhile, then presses OK.
    std::function<void()> person = [&] {
        // No box yet means the page has not asked; the lambda then queues itself again in 20 ms.
        // It refers to itself by reference, so it must stay alive until the last timer has fired.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, context(), person);
            return;
        }
        // It is not enough that the box is modal: its parent must belong to the control's own
        // window, so that this is the window being blocked.
        modal = box->windowModality() != Qt::NonModal && box->parentWidget() &&
                box->parentWidget()->window() == control().window();
        clock.start();
        com::ComPtr<com::IHTMLElement> b;
        com::ClearErrorInfo();
        during = document()->get_body(&b);
        why = lastError();
        EXPECT_LT(clock.elapsed(), 1000) << "a call into a page showing a dialog must not wait";
        // Pressed last, since closing the box ends the state that the checks above are about.
        box->button(QMessageBox::Ok)->click();
    };
    QTimer::singleShot(0, context(), person);
    PageOf(backend())->runJavaScript(QStringLiteral("ask()"));
    ASSERT_TRUE(PumpUntil([&] { return during != com::S_OK; }, 10s));
    EXPECT_TRUE(modal);
    // The code alone does not say why the call gave up, so the description has to name the dialog
    // and must not blame a hung page.
    EXPECT_EQ(during, com::E_TIMEOUT);
    EXPECT_THAT(why, HasSubstr("dialog"));
    EXPECT_THAT(why, ::testing::Not(HasSubstr("hung")));
    // Closed: the page answers again, with the person's answer.
    EXPECT_TRUE(PumpUntil([&] { return bodyText() == "page"; }, 5s)) << bodyText();
    const auto answer = EvaluateInPage(*PageOf(backend()), QStringLiteral("document.body.dataset.answer"), 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->toString(), QStringLiteral("true"));
}

// Covers the other order: the call is already under way when the box opens, so it must be held and
// then finished instead of refused.
TEST_F(BrowserFaults, CallWaitingWhenAShownDialogOpensGoesOnOnceTheBoxIsClosed)
{
    control().setDialogPolicy({browser::DialogPolicy::Mode::ShowToPerson});
    // The 300 ms of spinning keep the renderer busy while the test gets from sending ask() to
    // making its call, so the question opens with that call already waiting.
    ASSERT_TRUE(loadPage("/busy.html", R"(<html><body><p>page</p>
<script>function ask() {
  const t = Date.now(); while (Date.now() - t < 300) {}
  document.body.dataset.answer = String(confirm('go on?'));
}</script></body></html>)"));
    // Taken before the page is made busy, so that only the text call further down has to wait.
    auto b = body();
    ASSERT_TRUE(b);
    // The person takes longer than a call may wait: the time the box is shown is not
    // held against the call.
    backend().setCallTimeout(1s);
    bool closed = false;
    std::function<void()> person = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, context(), person);
            return;
        }
        // The box is the timer's context object, so if it is destroyed early the click is dropped
        // and does not touch a dead pointer. With the 300 ms of spinning the call waits at least
        // 1800 ms against a limit of 1000 ms, and passes only if the time the box is shown is not
        // counted.
        QTimer::singleShot(1500ms, box, [&closed, box] {
            closed = true;
            box->button(QMessageBox::Ok)->click();
        });
    };
    QTimer::singleShot(0, context(), person);
    // Sent behind the page's own script, so it waits while the page is busy and then
    // while the page's question is asked.
    PageOf(backend())->runJavaScript(QStringLiteral("ask()"));
    com::BSTR text;
    com::ClearErrorInfo();
    // The person's timers fire during this call, so it has to keep the event loop running while it
    // waits; otherwise nobody would close the box.
    EXPECT_EQ(b->get_innerText(&text), com::S_OK) << lastError();
    EXPECT_TRUE(closed) << "the call came back before the box was closed";
    EXPECT_EQ(Utf8(text), "page");
    const auto answer = EvaluateInPage(*PageOf(backend()), QStringLiteral("document.body.dataset.answer"), 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->toString(), QStringLiteral("true"));
    // The renderer was never taken for hung: the next call answers as well.
    EXPECT_EQ(b->get_innerHTML(&text), com::S_OK) << lastError();
}

// --- stuck renderers ---------------------------------------------------------

struct StuckCase {
    const char* name;
    const char* page;
    // Whether the next page is reached under another host name, which the engine treats as a
    // different site.
    bool otherSite;
    bool callFirst;  // a call has timed out before the navigation
};

// The script runs while the page is still being parsed, so this page never finishes loading. The
// timer variant below gives the parser 50 ms to finish before it blocks the renderer for good.
const char kBusyFromFirstScript[] = "<html><body><p>busy</p><script>for (;;) {}</script></body></html>";
const char kBusyFromTimer[] =
    "<html><body><p>busy</p><script>setTimeout(() => { for (;;) {} }, 50);</script></body></html>";

class BrowserStuckRenderer : public BrowserFaults, public ::testing::WithParamInterface<StuckCase> {};

// A script that never returns cannot be waited out, so the next navigation has to complete
// although the current renderer will not answer again.
TEST_P(BrowserStuckRenderer, NextNavigationCompletesInAWorkingRenderer)
{
    const StuckCase& c = GetParam();
    // Short, so that the rows which first let a call time out lose only half a second to it.
    control().setCallTimeout(std::chrono::milliseconds(500));
    EXPECT_EQ(control().callTimeout(), std::chrono::milliseconds(500));
    server().addPage("/busy.html", c.page);
    server().addPage("/next.html", "<html><body>next page</body></html>");
    ASSERT_EQ(navigate(server().url("/busy.html")), com::S_OK);
    // Until the page's script has taken the renderer.
    ASSERT_TRUE(PumpUntil([&] { return !server().requestsFor("/busy.html").empty(); }, 10s));
    // The request reaches the server before the script can run. The pause leaves time for the
    // answer to arrive and for the 50 ms timer to start the endless loop.
    Pump(300ms);
    if (c.callFirst) {
        // The body is named without asking the page; the call on it is what waits.
        if (auto doc = document()) {
            com::ComPtr<com::IHTMLElement> b;
            ASSERT_EQ(doc->get_body(&b), com::S_OK) << lastError();
            ASSERT_TRUE(b);
            com::BSTR text;
            // Any failure will do; the point is that the navigation below starts after a call has
            // already been given up.
            EXPECT_TRUE(com::Failed(b->get_innerText(&text)));
        }
    }
    std::string next = server().url("/next.html");
    // The 9 is the length of the numeric address. Server and port stay the same and only the host
    // name changes, which is enough to make it another site. The address must occur in the URL, or
    // replace throws.
    if (c.otherSite) next.replace(next.find("127.0.0.1"), 9, "localhost");
    QElapsedTimer clock;
    clock.start();
    const auto done = control().NavigateAndWait(U16(next), 15s);
    ASSERT_TRUE(done) << Utf8(done.message());
    EXPECT_EQ(bodyText(), "next page");
    // The time is printed for the reader and not checked; the limit the test enforces is the 15 s
    // of the wait above.
    std::printf("[ figure ] %s: the next page was complete %lld ms after Navigate (2000 ms asked)\n", c.name,
                static_cast<long long>(clock.elapsed()));
    com::READYSTATE state{};
    EXPECT_EQ(browser()->get_ReadyState(&state), com::S_OK);
    EXPECT_EQ(state, com::READYSTATE_COMPLETE);
}

// Three ways of getting stuck, each followed by a page of the same site and of another one, since
// the engine may keep the renderer for the first and change it for the second.
INSTANTIATE_TEST_SUITE_P(Pages, BrowserStuckRenderer,
                         ::testing::Values(StuckCase{"FirstScriptSameSite", kBusyFromFirstScript, false, false},
                                           StuckCase{"FirstScriptOtherSite", kBusyFromFirstScript, true, false},
                                           StuckCase{"TimerSameSite", kBusyFromTimer, false, false},
                                           StuckCase{"TimerOtherSite", kBusyFromTimer, true, false},
                                           StuckCase{"TimedOutCallSameSite", kBusyFromTimer, false, true},
                                           StuckCase{"TimedOutCallOtherSite", kBusyFromTimer, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The engine may report the death of a killed renderer only after the next
// navigation has begun: it must not fail the calls of its successor.
TEST_F(BrowserFaults, DeathOfAReplacedRendererDoesNotFailItsSuccessor)
{
    // Whether the notice comes late is a matter of timing, so one round could pass by luck; five
    // give the race more chances to show.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(loadPage("/before.html", "<html><body>before</body></html>"));
        const auto pid = static_cast<pid_t>(PageOf(backend())->renderProcessPid());
        // Must hold before the kill: a pid of 0 would signal the test's own process group, and -1
        // every process it is allowed to signal.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        // The round number makes each text unique, so content left from an earlier round cannot
        // pass for this one.
        server().addPage("/after.html", "<html><body>after " + std::to_string(round) + "</body></html>");
        ASSERT_TRUE(navigateAndWait(server().url("/after.html")));
        Pump(300ms);  // room for a late notice
        EXPECT_EQ(bodyText(), "after " + std::to_string(round));
    }
}

// --- navigation events ---------------------------------------------------------

TEST_F(BrowserFaults, BlankPageIsANavigationLikeAnyOther)
{
    ASSERT_TRUE(navigateAndWait("about:blank", 5s));
    std::vector<std::string> names;
    for (const auto& e : events()) {
        names.push_back(e.name);
        EXPECT_EQ(e.pDisp, topDispatch());
        EXPECT_EQ(e.url, "about:blank");
    }
    // The whole list is compared, so a missing, repeated or misplaced event fails, not only a
    // wrong name.
    EXPECT_EQ(names, (std::vector<std::string>{"BeforeNavigate2", "NavigateComplete2", "DocumentComplete"}));
    com::READYSTATE state{};
    EXPECT_EQ(browser()->get_ReadyState(&state), com::S_OK);
    EXPECT_EQ(state, com::READYSTATE_COMPLETE);
}

TEST_F(BrowserFaults, ForgedLoadEventsOfPagesAndFramesRaiseNothing)
{
    // Each frame fires twenty false load events while it is parsed and ten more from its listener
    // at the real load. The flag is needed because dispatchEvent calls listeners at once: without
    // it the listener would set itself off without end.
    const char forger[] = R"(<html><body>frame<script>
      for (let i = 0; i < 10; i++) { window.dispatchEvent(new Event('load')); document.dispatchEvent(new Event('load')); }
      let forging = false;
      window.addEventListener('load', () => {
        if (forging) return;
        forging = true;
        for (let i = 0; i < 10; i++) window.dispatchEvent(new Event('load'));
      });
    </script></body></html>)";
    server().addPage("/same.html", forger);
    server().addPage("/other.html", forger);
    // The same server under another host name, so one frame shares the top page's origin and the
    // other does not.
    std::string other = server().url("/other.html");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    ASSERT_TRUE(loadPage("/top.html", "<html><body><iframe src='/same.html'></iframe><iframe src='" + other +
                                          "'></iframe><script>for (let i = 0; i < 10; i++) "
                                          "window.dispatchEvent(new Event('load'));</script></body></html>"));
    // Time for events raised by the forgeries to arrive, so that their absence below means
    // something.
    Pump(1s);
    // Each frame load comes as one triple (a frame's dispatch object lives only as
    // long as its events, so frames are told apart by address, not by pointer).
    std::vector<std::string> top;
    std::vector<std::string> frames;
    for (const auto& e : events()) {
        if (e.pDisp == topDispatch()) {
            top.push_back(e.name);
        } else {
            // Only the part after the last slash is kept, which drops host and port: an address
            // ending in /other.html is recorded as other.html behind the event's name.
            frames.push_back(e.name + " " + e.url.substr(e.url.rfind('/') + 1));
        }
    }
    EXPECT_EQ(top, (std::vector<std::string>{"BeforeNavigate2", "NavigateComplete2", "DocumentComplete"}));
    // The two frames load independently and their events may interleave in either order. Sorting
    // makes the list comparable; what remains checked is that each frame raised each event exactly
    // once.
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, (std::vector<std::string>{"BeforeNavigate2 other.html", "BeforeNavigate2 same.html",
                                                "DocumentComplete other.html", "DocumentComplete same.html",
                                                "NavigateComplete2 other.html", "NavigateComplete2 same.html"}));
    // Forging goes on after the load: still nothing.
    clearEvents();
    // Reaching into the frame of the other origin throws, and the catch keeps the loop going, so
    // the order of the frames does not matter.
    PageOf(backend())->runJavaScript(QStringLiteral("for (let i = 0; i < frames.length; i++) { try { "
                                                    "frames[i].dispatchEvent(new Event('load')); } catch (e) {} }"));
    Pump(500ms);
    EXPECT_TRUE(events().empty());
}

struct ErrorCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. It is called
    // inside the test because the server, whose address it needs, does not exist yet when the
    // table is built.
    std::string (*address)(TestServer&);
    int expected;  // 0: any negative engine error
    // The text of the server's own error page, which the document shows then.
    const char* shows = nullptr;
};

class BrowserNavigateError : public BrowserFaults, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BrowserNavigateError, IsReportedBeforeTheDocumentCompletes)
{
    const ErrorCase& c = GetParam();
    std::optional<int> status;
    std::string errorUrl;
    std::size_t completedBeforeError = 0;
    // Runs during the navigation and only records what the checks after the wait need.
    control().setOnNavigateError([&](QObject*, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT*,
                                     com::VARIANT* StatusCode, com::VARIANT_BOOL* cancel) {
        EXPECT_EQ(pDisp, topDispatch());
        // A failed ASSERT leaves just this handler. The status then stays empty, and the test
        // stops at its has_value check.
        ASSERT_EQ(StatusCode->vt, com::VT_I4);
        ASSERT_NE(cancel, nullptr);
        status = StatusCode->lVal;
        // The string member may be read only when the variant's type says it holds one; otherwise
        // the address stays empty and the comparison below fails.
        errorUrl = URL->vt == com::VT_BSTR ? Utf8(URL->bstrVal) : std::string();
        // The count is taken at this moment because after the wait it is 1 in any case, which
        // would say nothing about the order.
        completedBeforeError = topCompletions();
    });
    const auto address = c.address(server());
    // The error page completes the navigation, and the wait names the failure.
    const browser::DocumentWaitResult done = control().NavigateAndWait(U16(address), 20s);
    ASSERT_EQ(done.outcome, browser::DocumentWait::Failed) << Utf8(done.message());
    ASSERT_TRUE(status.has_value()) << "no NavigateError for " << address;
    EXPECT_EQ(done.statusCode, *status);
    EXPECT_EQ(Utf8(done.url), address);
    if (c.expected == 0) {
        EXPECT_LT(*status, 0);
    } else {
        EXPECT_EQ(*status, c.expected);
    }
    EXPECT_EQ(errorUrl, address);
    EXPECT_EQ(completedBeforeError, 0u) << "NavigateError comes before the DocumentComplete of its navigation";
    // The error page completes once; a failure must not add a second completion for the same
    // navigation.
    EXPECT_EQ(topCompletions(), 1u);
    // Rows without a body of their own leave this null, and the text then on show is not checked.
    if (c.shows != nullptr) {
        EXPECT_EQ(bodyText(), c.shows);
    }
}

// The first two rows never reach a server, so they expect a negative engine error; the others are
// answered by one and expect its HTTP status unchanged. The invalid top-level domain is reserved
// and does not resolve.
INSTANTIATE_TEST_SUITE_P(
    Failures, BrowserNavigateError,
    ::testing::Values(ErrorCase{"RefusedConnection",
                                [](TestServer&) {
                                    // This server is destroyed when the lambda returns, while its
                                    // address is returned by value. The navigation therefore goes
                                    // to a port that was in use a moment ago and has lost its
                                    // server.
                                    TestServer gone;
                                    return gone.url("/nothing.html");
                                },
                                0},
                      ErrorCase{"UnknownHost", [](TestServer&) { return std::string("http://no-such-host.invalid/"); },
                                0},
                      ErrorCase{"NotFoundWithoutBody",
                                [](TestServer& s) {
                                    s.addStatusPage("/gone.html", 404, "");
                                    return s.url("/gone.html");
                                },
                                404},
                      ErrorCase{"ServerErrorWithoutBody",
                                [](TestServer& s) {
                                    s.addStatusPage("/broken.html", 500, "");
                                    return s.url("/broken.html");
                                },
                                500},
                      // A web framework's own error pages: a status and a page of text.
                      ErrorCase{"ForbiddenWithBody",
                                [](TestServer& s) {
                                    s.addStatusPage("/admin/", 403,
                                                    "<html><head><title>403 Forbidden</title></head>"
                                                    "<body><h1>Forbidden (403)</h1></body></html>");
                                    return s.url("/admin/");
                                },
                                403, "Forbidden (403)"},
                      ErrorCase{"NotFoundWithBody",
                                [](TestServer& s) {
                                    s.addStatusPage("/admin/shop/item/99/", 404,
                                                    "<html><head><title>Page not found</title></head>"
                                                    "<body><h1>Not Found</h1></body></html>");
                                    return s.url("/admin/shop/item/99/");
                                },
                                404, "Not Found"}),
    [](const auto& p) { return std::string(p.param.name); });

// The counterpart to the table above: a handler that fired on good pages too would pass there
// unnoticed.
TEST_F(BrowserFaults, SuccessfulNavigationRaisesNoError)
{
    bool error = false;
    control().setOnNavigateError([&](QObject*, com::IDispatch*, com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                     com::VARIANT_BOOL*) { error = true; });
    ASSERT_TRUE(loadPage("/fine.html", "<html><body>fine</body></html>"));
    EXPECT_FALSE(error);
}

}  // namespace
}  // namespace navorin::test
