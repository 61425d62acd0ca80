#include "tests/window_on_double/WindowFixture.h"

#include <sstream>

namespace navorin::test {
namespace {

// What the window does when the engine reports that the page's renderer ended:
// the navigations it then starts, on the test double.
class RendererRecoveryTest : public WindowFixture {
protected:
    // Runs "load:A frame:F end ..." and returns the addresses navigated to by the
    // window itself after the first step. load:A is a whole navigation of the top
    // frame to A, frame:F one of a subframe to F, start begins the start page (its
    // BeforeNavigate2 only), end is the renderer's end; each step is followed by
    // a pass of the event loop.
    std::vector<std::u16string> run(const std::string& steps)
    {
        std::istringstream in(steps);
        std::string step;
        const std::size_t before = browser->navigations.size();
        std::size_t own = before;
        while (in >> step) {
            const std::string arg = step.substr(step.find(':') + 1);
            const std::u16string address = u"http://" + std::u16string(arg.begin(), arg.end()) + u".test/";
            if (step.rfind("load:", 0) == 0) {
                browser->FireNavigation(address);
            } else if (step.rfind("frame:", 0) == 0) {
                browser->FireNavigation(address, subframe.get());
            } else if (step == "start") {
                browser->OnNavigate = [this](const std::u16string& url) { browser->FireBeforeNavigate2(url); };
                QEvent message(demo::WM_LOADSTARTPAGE);
                // The wait ends when the window is closed; here, at once.
                form->close();
                QCoreApplication::sendEvent(form.get(), &message);
                browser->OnNavigate = [this](const std::u16string& url) { browser->FireNavigation(url); };
                ++own;
            } else if (step == "end") {
                engine->FireRendererTerminated();
            } else {
                ADD_FAILURE() << "unknown step " << step;
            }
            ProcessPostedEvents();
        }
        std::vector<std::u16string> result;
        for (std::size_t i = own; i < browser->navigations.size(); ++i) result.push_back(browser->navigations[i].url);
        return result;
    }

    com::ComPtr<FakeFrame> subframe = FakeFrame::Make("sub");
};

TEST_F(RendererRecoveryTest, TheWindowLoadsThePageAgainOncePerPage)
{
    const std::u16string a = u"http://a.test/";
    const std::u16string b = u"http://b.test/";
    const struct {
        const char* steps;
        std::vector<std::u16string> navigations;
    } cases[] = {
        {"load:a end", {a}},
        {"load:a end end", {a}},
        // The recovered load was the page's one chance.
        {"load:a end load:a end", {a}},
        {"load:a load:b end", {b}},
        // A subframe's page is not the page shown.
        {"load:a frame:f end", {a}},
        // Another page reached: each page has its chance again.
        {"load:a end load:b end end", {a, b}},
        {"load:a end load:b load:a end", {a, a}},
        // No page has reached its target yet: the start page was loading.
        {"start end", {StartAddress}},
        {"start end end", {StartAddress}},
        {"start end load:start end", {StartAddress}},
        {"end", {StartAddress}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        build();
        EXPECT_EQ(run(c.steps), c.navigations);
        EXPECT_TRUE(RecordedBoxes().empty());
    }
}

TEST_F(RendererRecoveryTest, TheLoadStartsFromTheEventLoopWithTheLoadingPanel)
{
    completeNavigation(u"http://a.test/");
    browser->OnNavigate = [this](const std::u16string& url) { browser->FireBeforeNavigate2(url); };
    const std::size_t before = browser->navigations.size();
    engine->FireRendererTerminated();
    // Not from inside the engine's report of the end.
    EXPECT_EQ(browser->navigations.size(), before);
    ProcessPostedEvents();
    ASSERT_EQ(browser->navigations.size(), before + 1);
    EXPECT_EQ(browser->navigations.back().url, u"http://a.test/");
    EXPECT_EQ(browser->navigations.back().optionalKinds,
              (std::vector<std::string>{"MISSING", "MISSING", "MISSING", "MISSING"}));
    EXPECT_FALSE(form->pLoading->isHidden());
    EXPECT_EQ(form->pLoading->pos(), QPoint(149, 184));
    EXPECT_FALSE(form->bSearch->isEnabled());
    EXPECT_FALSE(form->docLoaded());
}

TEST_F(RendererRecoveryTest, ARefusedReloadIsReported)
{
    completeNavigation(u"http://a.test/");
    Fault refused;
    refused.description = u"Sin navegador";
    browser->FailOn("Navigate", refused);
    engine->FireRendererTerminated();
    ProcessPostedEvents();
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, QStringLiteral("Sin navegador."));
    EXPECT_TRUE(form->bSearch->isEnabled());
}

TEST_F(RendererRecoveryTest, AWindowGoneBeforeTheReloadStartsNothing)
{
    completeNavigation(u"http://a.test/");
    const std::size_t before = browser->navigations.size();
    engine->FireRendererTerminated();
    form.reset();
    ProcessPostedEvents();
    EXPECT_EQ(browser->navigations.size(), before);
}

}  // namespace
}  // namespace navorin::test
