// The control's waits for a document: what ends them, and that every one ends.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include "tests/support/LoopbackPort.h"

#include <navorin/com/ErrorInfo.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace navorin::test {
namespace {

using browser::DocumentWait;

// Serves the pages the tests share: a page with a form, the result page that form leads to, and a
// page that is slow to finish. The differing titles let title() tell which document the control
// shows once a wait has ended.
class DocumentWaitTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The form has no method, so it is submitted by GET and its one field ends up in the
        // address, as /result.html?q=x.
        server().addPage("/page.html", "<html><head><title>Page</title></head><body>"
                                       "<form action='/result.html'><input name='q' value='x'></form></body></html>");
        server().addPage("/result.html", "<html><head><title>Result</title></head><body>done</body></html>");
        // The 60 s outlast the waits made on this page (300 ms and 20 s), so something other than
        // its completion has to end them.
        server().addSlowPage("/slow.html", "<html><body>loading", 60s);
    }

    std::string title()
    {
        // Asks the engine's page directly, not through the control's document interfaces. Without
        // an answer the text returned matches no expected title, so the comparison fails readably.
        const auto answer = EvaluateInPage(*PageOf(backend()), QStringLiteral("document.title"));
        return answer ? answer->toString().toStdString() : std::string("(no answer)");
    }
};

// Runs the cases one after another on the same control, so the page that loads in the second row
// also shows that the failure before it left the control working.
TEST_F(DocumentWaitTest, NavigateAndWaitEndsWithTheDocumentOrSaysWhyNot)
{
    server().addStatusPage("/missing.html", 404, "<html><body>gone</body></html>");
    // A port nothing listens on (port 1 and the like the engine refuses itself).
    const LoopbackPort closed(LoopbackPort::Kind::Refusing);
    // Port 0 would mean there is no port to test against, and the refused address below would be
    // meaningless.
    ASSERT_NE(closed.port(), 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
    struct Case {
        const char* name;
        std::string url;
        DocumentWait outcome;
        // Holds either an engine net error, which is negative, or an HTTP status, which is
        // positive. 0 means the row leaves the code unchecked.
        std::int32_t status;
        // What the message must name, for a person to act on.
        const char* says;
    };
    const Case cases[] = {
        {"a port the engine refuses", "http://127.0.0.1:1/", DocumentWait::Failed, -312, "(net error -312)."},
        {"a page", server().url("/page.html"), DocumentWait::Complete, 0, "is complete"},
        {"an HTTP error", server().url("/missing.html"), DocumentWait::Failed, 404, "failed: HTTP 404 Not Found."},
        {"a refused connection", refused, DocumentWait::Failed, -102,
         "failed: the connection was refused (net error -102)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = control().NavigateAndWait(U16(c.url), 10s);
        EXPECT_EQ(result.outcome, c.outcome) << Utf8(result.message());
        if (c.status != 0) {
            EXPECT_EQ(result.statusCode, c.status);
        }
        // Catches a Failed row whose status is left at 0 as well, for which the comparison above
        // is skipped.
        if (c.outcome == DocumentWait::Failed) {
            EXPECT_NE(result.statusCode, 0);
        }
        EXPECT_NE(Utf8(result.message()).find(c.says), std::string::npos) << Utf8(result.message());
        // A result converts to true for Complete alone, which is what lets other tests write
        // ASSERT_TRUE around NavigateAndWait.
        EXPECT_EQ(bool(result), c.outcome == DocumentWait::Complete);
        if (c.outcome == DocumentWait::Complete) {
            EXPECT_EQ(Utf8(result.url), c.url);
            EXPECT_EQ(title(), "Page");
        }
    }
}

// Passes a bare file name, so it can be found only through the current directory, and expects the
// full file address back.
TEST_F(DocumentWaitTest, ThePathOfALocalFileOpensThatFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile page(dir.filePath(QStringLiteral("form.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Local</title></head><body>here</body></html>");
    // Closing writes out what QFile still buffers. Without it the engine could read an empty or
    // partial file.
    page.close();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const auto result = control().NavigateAndWait(u"form.html", 10s);
    // The current directory belongs to the whole process, so it is put back before anything is
    // checked and before the temporary directory is removed.
    QDir::setCurrent(before);
    EXPECT_EQ(result.outcome, DocumentWait::Complete) << Utf8(result.message());
    EXPECT_EQ(QString::fromStdU16String(result.url), QUrl::fromLocalFile(page.fileName()).toString());
    EXPECT_EQ(title(), "Local");
}

TEST_F(DocumentWaitTest, ACancelledNavigationEndsTheWaitAtOnce)
{
    // The handler refuses every navigation through its last argument, so no document can come. The
    // result still names the address that was asked for.
    control().setOnBeforeNavigate2([](QObject*, com::IDispatch*, com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                      com::VARIANT*, com::VARIANT*,
                                      com::VARIANT_BOOL* cancel) { *cancel = com::VARIANT_TRUE; });
    const auto result = control().NavigateAndWait(U16(server().url("/page.html")), 20s);
    EXPECT_EQ(result.outcome, DocumentWait::Cancelled) << Utf8(result.message());
    EXPECT_EQ(Utf8(result.url), server().url("/page.html"));
}

TEST_F(DocumentWaitTest, TheDeadlineEndsAWaitAndTheControlStaysUsable)
{
    const auto slow = control().NavigateAndWait(U16(server().url("/slow.html")), 300ms);
    EXPECT_EQ(slow.outcome, DocumentWait::TimedOut);
    EXPECT_EQ(Utf8(slow.message()), "No document was complete within 0.3 s.");

    // Begins while the slow page is still unfinished, so the new navigation has to take over from
    // a load that the expired wait left behind.
    const auto next = control().NavigateAndWait(U16(server().url("/page.html")), 20s);
    EXPECT_EQ(next.outcome, DocumentWait::Complete) << Utf8(next.message());
    EXPECT_EQ(title(), "Page");
}

TEST_F(DocumentWaitTest, APageCallCountsWithTheControlsWaitsAroundItAgainstOneDepthCap)
{
    // The control's waits and the engine's page calls live in two libraries; a
    // call inside eight of the control's waits is the ninth wait, and refused.
    struct Case {
        int controlWaits;
        com::HRESULT status;
        std::string error;
    };
    // With 7 waits the page call is the eighth and goes through; with 8 it is the ninth and is
    // refused.
    const Case cases[] = {
        {7, com::S_OK, ""},
        {8, com::E_UNEXPECTED, "Calls into the page are nested too deeply."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controlWaits);
        ASSERT_TRUE(navigateAndWait(server().url("/page.html")));
        // Fetched before any nesting, so that get_length is the one call made at full depth.
        com::ComPtr<com::IHTMLElementCollection> forms;
        ASSERT_EQ(document()->get_forms(&forms), com::S_OK) << lastError();
        std::optional<com::HRESULT> status;
        // No collection has this length, so reading 1 later proves that the call wrote it.
        std::int32_t length = -1;
        std::string error;
        std::vector<DocumentWait> outer;
        // Each level sets a timer for the next and then blocks in a wait, whose event loop fires
        // that timer. With controlWaits 7, levels 0 to 6 each hold a wait open and level 7 makes
        // the page call on top of them.
        std::function<void(int)> level = [&](int n) {
            if (n == c.controlWaits) {
                status = forms->get_length(&length);
                // Read before Navigate below, which could replace the error text.
                if (com::Failed(*status)) error = lastError();
                // The next document ends every wait of the control around this.
                (void)browser()->Navigate(U16(server().url("/result.html")), com::VARIANT::Missing(),
                                          com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing());
                return;
            }
            // Has to be set before the wait, which does not return until the innermost level has
            // navigated. The level number is copied, so the timer does not depend on this call's
            // frame.
            QTimer::singleShot(0, context(), [&, n] { level(n + 1); });
            // The action is empty because the navigation comes from the innermost level. Outcomes
            // are added as the waits unwind, the deepest first.
            outer.push_back(control().WaitForDocumentAfter([] {}, 20s).outcome);
        };
        level(0);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, c.status);
        EXPECT_EQ(error, c.error);
        if (c.status == com::S_OK) {
            EXPECT_EQ(length, 1);
        }
        // The count matters as much as the values: the single navigation must have ended each of
        // the 7 or 8 waits.
        EXPECT_EQ(outer, std::vector<DocumentWait>(static_cast<std::size_t>(c.controlWaits), DocumentWait::Complete));
        EXPECT_EQ(title(), "Result");
    }
    // Once they are over, a call is made as ever.
    ASSERT_TRUE(navigateAndWait(server().url("/page.html")));
    // Follows the refused case, so it also shows that the refusal did not leave the depth count
    // raised.
    com::ComPtr<com::IHTMLElementCollection> forms;
    ASSERT_EQ(document()->get_forms(&forms), com::S_OK) << lastError();
    std::int32_t length = -1;
    EXPECT_EQ(forms->get_length(&length), com::S_OK) << lastError();
    EXPECT_EQ(length, 1);
}

TEST_F(DocumentWaitTest, AWaitAfterASubmitEndsWithTheResultPage)
{
    ASSERT_TRUE(control().NavigateAndWait(U16(server().url("/page.html")), 20s));
    // submit() itself returns undefined; the comma expression gives the script the value 1 as its
    // answer. The submission is the action, so its navigation begins after the wait is armed.
    const auto result = control().WaitForDocumentAfter(
        [&] { ASSERT_TRUE(EvaluateInPage(*PageOf(backend()), QStringLiteral("document.forms[0].submit(), 1"))); }, 20s);
    ASSERT_EQ(result.outcome, DocumentWait::Complete) << Utf8(result.message());
    EXPECT_EQ(Utf8(result.url), server().url("/result.html?q=x"));
    EXPECT_EQ(title(), "Result");
}

// This test takes the full 3 s when it passes, since running into the deadline is the expected
// end.
TEST_F(DocumentWaitTest, OnlyANavigationBegunAfterArmingEndsTheWait)
{
    // The page asked for before the wait completes during it, and must not count.
    ASSERT_TRUE(
        com::Succeeded(browser()->Navigate(U16(server().url("/page.html")), com::VARIANT::Missing(),
                                           com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing())));
    // The empty action starts nothing, so the only navigation around is the one requested above.
    const auto result = control().WaitForDocumentAfter([] {}, 3s);
    EXPECT_EQ(result.outcome, DocumentWait::TimedOut) << Utf8(result.message());
    EXPECT_EQ(title(), "Page");  // it did complete meanwhile
}

TEST_F(DocumentWaitTest, AnExceptionFromTheActionPassesAndLeavesNoWaitBehind)
{
    // The exception must reach the caller with its own type, not be turned into an outcome.
    EXPECT_THROW(control().WaitForDocumentAfter([] { throw std::runtime_error("no"); }, 20s), std::runtime_error);
    // A wait left armed would take this navigation's events and end early or never.
    const auto result = control().NavigateAndWait(U16(server().url("/page.html")), 20s);
    EXPECT_EQ(result.outcome, DocumentWait::Complete) << Utf8(result.message());
}

TEST_F(DocumentWaitTest, AKilledRendererEndsTheWait)
{
    ASSERT_TRUE(control().NavigateAndWait(U16(server().url("/page.html")), 20s));
    // Set before the wait so that the renderer dies while the wait's event loop is running.
    killRendererIn(200ms);
    const auto result = control().WaitForDocumentAfter([] {}, 20s);
    EXPECT_EQ(result.outcome, DocumentWait::RendererEnded) << Utf8(result.message());

    // A new navigation must work after the renderer's end, without the control being made anew.
    const auto next = control().NavigateAndWait(U16(server().url("/result.html")), 20s);
    EXPECT_EQ(next.outcome, DocumentWait::Complete) << Utf8(next.message());
}

TEST_F(DocumentWaitTest, DestroyingTheControlDuringAWaitEndsIt)
{
    QTimer::singleShot(200ms, context(), [this] { destroyControl(); });
    // Taken while the control still exists. The timer destroys it inside the call below, so
    // afterwards only the returned result is used, not this reference.
    auto& control = this->control();
    const auto result = control.NavigateAndWait(U16(server().url("/slow.html")), 20s);
    EXPECT_EQ(result.outcome, DocumentWait::Destroyed) << Utf8(result.message());
}

}  // namespace
}  // namespace navorin::test
