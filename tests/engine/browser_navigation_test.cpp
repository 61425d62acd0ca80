#include "tests/support/EngineTest.h"

#include "browser/com/ErrorInfo.h"

namespace navorin::test {
namespace {

class BrowserNavigation : public EngineTest {};

TEST_F(BrowserNavigation, ReportsEventsInOrderWithTheControlsDispatch)
{
    ASSERT_TRUE(loadPage("/a.html", "<html><body><p>hello</p></body></html>"));
    std::vector<std::string> names;
    for (const auto& e : events()) {
        EXPECT_EQ(e.pDisp, topDispatch()) << e.name;
        names.push_back(e.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"BeforeNavigate2", "NavigateComplete2", "DocumentComplete"}));
    com::READYSTATE state{};
    ASSERT_EQ(browser()->get_ReadyState(&state), com::S_OK);
    EXPECT_EQ(state, com::READYSTATE_COMPLETE);
}

}  // namespace
}  // namespace navorin::test
