// A call into the real control from a thread other than the one that made it ends
// the program at once, naming the call, whichever object it is made on; from the
// owner thread the same calls answer as usual.
#include "browser/webengine/ThreadCheck.h"
#include "tests/support/EngineTest.h"

#include <navorin/mshtml/HtmlDocument.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace navorin::test {
namespace {

void OnAnotherThread(const std::function<void()>& call) { std::thread(call).join(); }

class BrowserThread : public EngineTest {
protected:
    void SetUp() override
    {
        if (!browser::kThreadChecked) {
            GTEST_SKIP() << "the thread check is compiled out (NAVORIN_CHECK_THREAD is not 1)";
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(loadPage("/thread.html", "<html><body><p>text</p></body></html>"));
    }

    com::ComPtr<com::IHTMLTxtRange> range()
    {
        com::ComPtr<com::IHTMLTxtRange> r;
        const auto b = body();
        com::ComPtr<com::IHTMLBodyElement> asBody;
        EXPECT_TRUE(b && b.As(&asBody) == com::S_OK);
        if (asBody) {
            EXPECT_EQ(asBody->createTextRange(&r), com::S_OK);
        }
        return r;
    }
};

TEST_F(BrowserThread, TheBrowserObjectTakesCallsOnItsOwnThreadOnly)
{
    com::READYSTATE state{};
    ASSERT_EQ(browser()->get_ReadyState(&state), com::S_OK);
    EXPECT_EQ(state, com::READYSTATE_COMPLETE);
    EXPECT_DEATH(OnAnotherThread([&] { static_cast<void>(browser()->get_ReadyState(&state)); }),
                 "navorin: IWebBrowser2::get_ReadyState was called from another thread");
}

TEST_F(BrowserThread, ANodeTakesCallsOnItsOwnThreadOnlyEvenThoseThatNeedNoRoundTrip)
{
    const auto b = body();
    ASSERT_TRUE(b);
    com::BSTR html;
    ASSERT_EQ(b->get_innerHTML(&html), com::S_OK);
    EXPECT_EQ(html, u"<p>text</p>");
    EXPECT_DEATH(OnAnotherThread([&] {
                     com::BSTR other;
                     static_cast<void>(b->get_innerHTML(&other));
                 }),
                 "navorin: PageBridge::call was called from another thread");

    const auto r = range();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->collapse(com::VARIANT_FALSE), com::S_OK);
    EXPECT_DEATH(OnAnotherThread([&] { static_cast<void>(r->collapse(com::VARIANT_TRUE)); }),
                 "navorin: IHTMLTxtRange::collapse was called from another thread");
}

}  // namespace
}  // namespace navorin::test
