// A control destroyed while WebLoadHTML runs on it, by its own handler or a
// timer, itself or another: the call ends saying so, or finishes, and nothing crashes.
#include "tests/browser_on_engine/TwoControls.h"

#include <navorin/page_automation/Navorin.h>

#include <gmock/gmock.h>

#include <QTimer>

#include <ostream>
#include <string>
#include <tuple>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

enum class Victim { Itself, Another };
// DestroyCaseName uses these values as indexes into its list of names, so the order here and there
// must agree.
enum class When { BlankPageHandler, BlankPageTimer, LoadTimer };

void PrintTo(Victim v, std::ostream* os) { *os << (v == Victim::Itself ? "itself" : "another control"); }
void PrintTo(When w, std::ostream* os)
{
    switch (w) {
    case When::BlankPageHandler: *os << "from the blank page's BeforeNavigate2 handler"; break;
    case When::BlankPageTimer: *os << "from a timer in the wait for the blank page"; break;
    case When::LoadTimer: *os << "from a timer while the text loads"; break;
    }
}

using DestroyCase = std::tuple<Victim, When>;
// Adds to the two controls a way to destroy either one: the control that is loading, or the other,
// which only stands by.
class DestroyDuringLoad : public TwoControls, public ::testing::WithParamInterface<DestroyCase> {
protected:
    void destroy(Victim victim)
    {
        if (victim == Victim::Itself) {
            destroyControl();
        } else {
            // Cleared after the delete, so that a later delete of the pointer does nothing instead
            // of freeing the control twice.
            delete other_;
            other_ = nullptr;
        }
    }
};

TEST_P(DestroyDuringLoad, EndsTheCallOrLetsItFinishAndNothingCrashes)
{
    const auto [victim, when] = GetParam();
    // Both controls show a document first, so the destruction hits controls in use, not empty
    // ones.
    ASSERT_TRUE(navigateAndWait(server().url("/start.html")));
    ASSERT_TRUE(other_->NavigateAndWait(U16(server().url("/other.html")), 20s));
    // Long enough that the load is still under way when the timer fires.
    std::string html = "<html><body><p>loaded</p>";
    // 8 << 20 is 8,388,608 characters. The other moments come before the text is loaded and need
    // no such size.
    if (when == When::LoadTimer) html += std::string(8 << 20, 'x');
    html += "</body></html>";
    bool destroyed = false;
    switch (when) {
    case When::BlankPageHandler:
        // The victim is captured by an explicit copy because it is a structured binding, which not
        // every language version lets a lambda capture by default.
        control().setOnBeforeNavigate2([&, victim = victim](QObject*, com::IDispatch*, com::VARIANT* url, com::VARIANT*,
                                                            com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                                            com::VARIANT_BOOL*) {
            // The handler sees other navigations too and acts on the blank page alone. The flag is
            // set before destroying, so an event raised meanwhile cannot destroy a second time.
            if (destroyed || !Names(url, "about:blank")) return;
            destroyed = true;
            destroy(victim);
        });
        break;
    case When::BlankPageTimer:
    case When::LoadTimer: {
        // The load's call waits on the page for a while; the blank page's wait does not.
        const auto delay = when == When::LoadTimer ? 30ms : 0ms;
        // Nothing runs the event loop between here and WebLoadHTML, so even the 0 ms timer fires
        // at the earliest inside that call.
        QTimer::singleShot(delay, context(), [&, victim = victim] {
            destroyed = true;
            destroy(victim);
        });
        break;
    }
    }
    com::IWebBrowser2* browser = control().DefaultInterface();
    std::string raised;
    try {
        // Runs the chosen handler or timer from within. When the control itself is the victim, it
        // is gone by the time this returns or throws.
        TNavorin(browser).WebLoadHTML(U16(html));
    } catch (const std::exception& e) {
        raised = e.what();
    }
    // If the other control is the victim, the load may finish before the timer fires, so the test
    // waits for the destruction before judging.
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }, 5s));
    if (victim == Victim::Itself) {
        EXPECT_THAT(raised, HasSubstr("destroyed"));
    } else {
        // Losing the other control must not disturb this load: no exception, and the new text in
        // place. Six characters are compared because the text may go on for 8 MB.
        EXPECT_EQ(raised, "");
        EXPECT_EQ(Utf8(TNavorin(control().DefaultInterface()).WebContent()).substr(0, 6), "loaded");
    }
}

// Builds names such as Itself_FromATimerInTheLoad, using only characters that GoogleTest accepts
// in a test name.
std::string DestroyCaseName(const ::testing::TestParamInfo<DestroyCase>& info)
{
    const auto [victim, when] = info.param;
    const char* const whens[] = {"FromTheBlankPagesHandler", "FromATimerInTheBlankPageWait", "FromATimerInTheLoad"};
    return std::string(victim == Victim::Itself ? "Itself" : "Another") + "_" + whens[static_cast<int>(when)];
}

// Two victims times three moments give six cases.
INSTANTIATE_TEST_SUITE_P(Cases, DestroyDuringLoad,
                         ::testing::Combine(::testing::Values(Victim::Itself, Victim::Another),
                                            ::testing::Values(When::BlankPageHandler, When::BlankPageTimer,
                                                              When::LoadTimer)),
                         DestroyCaseName);

}  // namespace
}  // namespace navorin::test
