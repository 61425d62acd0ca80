// The control's waits for a document: what ends them, and that every one ends.
#include "tests/support/EngineTest.h"

#include <navorin/com/ErrorInfo.h>

#include <QTimer>
#include <QWebEnginePage>

#include <csignal>
#include <string>

namespace navorin::test {
namespace {

using browser::DocumentWait;

class DocumentWaitTest : public EngineTest {
protected:
    void SetUp() override
    {
        server().addPage("/page.html", "<html><head><title>Page</title></head><body>"
                                       "<form action='/result.html'><input name='q' value='x'></form></body></html>");
        server().addPage("/result.html", "<html><head><title>Result</title></head><body>done</body></html>");
        server().addSlowPage("/slow.html", "<html><body>loading", 60s);
    }

    std::string title()
    {
        const auto answer = EvaluateInPage(*backend().page(), QStringLiteral("document.title"));
        return answer ? answer->toString().toStdString() : std::string("(no answer)");
    }
};

TEST_F(DocumentWaitTest, NavigateAndWaitEndsWithTheDocumentOrSaysWhyNot)
{
    server().addStatusPage("/missing.html", 404, "<html><body>gone</body></html>");
    struct Case {
        const char* name;
        std::string url;
        DocumentWait outcome;
        std::int32_t status;
    };
    const Case cases[] = {
        {"a page", server().url("/page.html"), DocumentWait::Complete, 0},
        {"an HTTP error", server().url("/missing.html"), DocumentWait::Failed, 404},
        {"a refused connection", "http://127.0.0.1:1/", DocumentWait::Failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = control().NavigateAndWait(U16(c.url), 10s);
        EXPECT_EQ(result.outcome, c.outcome) << Utf8(result.message());
        if (c.status != 0) {
            EXPECT_EQ(result.statusCode, c.status);
        }
        if (c.outcome == DocumentWait::Failed) {
            EXPECT_NE(result.statusCode, 0);
        }
        EXPECT_EQ(bool(result), c.outcome == DocumentWait::Complete);
        if (c.outcome == DocumentWait::Complete) {
            EXPECT_EQ(Utf8(result.url), c.url);
            EXPECT_EQ(title(), "Page");
        }
    }
}

TEST_F(DocumentWaitTest, ACancelledNavigationEndsTheWaitAtOnce)
{
    control().OnBeforeNavigate2 = [](QObject*, com::IDispatch*, com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                     com::VARIANT*, com::VARIANT*,
                                     com::VARIANT_BOOL* cancel) { *cancel = com::VARIANT_TRUE; };
    const auto result = control().NavigateAndWait(U16(server().url("/page.html")), 20s);
    EXPECT_EQ(result.outcome, DocumentWait::Cancelled) << Utf8(result.message());
    EXPECT_EQ(Utf8(result.url), server().url("/page.html"));
}

TEST_F(DocumentWaitTest, TheDeadlineEndsAWaitAndTheControlStaysUsable)
{
    const auto slow = control().NavigateAndWait(U16(server().url("/slow.html")), 300ms);
    EXPECT_EQ(slow.outcome, DocumentWait::TimedOut);
    EXPECT_EQ(Utf8(slow.message()), "No document was complete within 0.3 s.");

    const auto next = control().NavigateAndWait(U16(server().url("/page.html")), 20s);
    EXPECT_EQ(next.outcome, DocumentWait::Complete) << Utf8(next.message());
    EXPECT_EQ(title(), "Page");
}

TEST_F(DocumentWaitTest, AWaitAfterASubmitEndsWithTheResultPage)
{
    ASSERT_TRUE(control().NavigateAndWait(U16(server().url("/page.html")), 20s));
    const auto result = control().WaitForDocumentAfter(
        [&] { ASSERT_TRUE(EvaluateInPage(*backend().page(), QStringLiteral("document.forms[0].submit(), 1"))); }, 20s);
    ASSERT_EQ(result.outcome, DocumentWait::Complete) << Utf8(result.message());
    EXPECT_EQ(Utf8(result.url), server().url("/result.html?q=x"));
    EXPECT_EQ(title(), "Result");
}

TEST_F(DocumentWaitTest, OnlyANavigationBegunAfterArmingEndsTheWait)
{
    // The page asked for before the wait completes during it, and must not count.
    ASSERT_TRUE(
        com::Succeeded(browser()->Navigate(U16(server().url("/page.html")), com::VARIANT::Missing(),
                                           com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing())));
    const auto result = control().WaitForDocumentAfter([] {}, 3s);
    EXPECT_EQ(result.outcome, DocumentWait::TimedOut) << Utf8(result.message());
    EXPECT_EQ(title(), "Page");  // it did complete meanwhile
}

TEST_F(DocumentWaitTest, AnExceptionFromTheActionPassesAndLeavesNoWaitBehind)
{
    EXPECT_THROW(control().WaitForDocumentAfter([] { throw std::runtime_error("no"); }, 20s), std::runtime_error);
    // A wait left armed would take this navigation's events and end early or never.
    const auto result = control().NavigateAndWait(U16(server().url("/page.html")), 20s);
    EXPECT_EQ(result.outcome, DocumentWait::Complete) << Utf8(result.message());
}

TEST_F(DocumentWaitTest, AKilledRendererEndsTheWait)
{
    ASSERT_TRUE(control().NavigateAndWait(U16(server().url("/page.html")), 20s));
    killRendererIn(200ms);
    const auto result = control().WaitForDocumentAfter([] {}, 20s);
    EXPECT_EQ(result.outcome, DocumentWait::RendererEnded) << Utf8(result.message());

    const auto next = control().NavigateAndWait(U16(server().url("/result.html")), 20s);
    EXPECT_EQ(next.outcome, DocumentWait::Complete) << Utf8(next.message());
}

TEST_F(DocumentWaitTest, DestroyingTheControlDuringAWaitEndsIt)
{
    QTimer::singleShot(200ms, context(), [this] { destroyControl(); });
    auto& control = this->control();
    const auto result = control.NavigateAndWait(U16(server().url("/slow.html")), 20s);
    EXPECT_EQ(result.outcome, DocumentWait::Destroyed) << Utf8(result.message());
}

}  // namespace
}  // namespace navorin::test
