// Calls into a page made from inside the control's event handlers: on the
// control that raised the event and on another one, at the top level and while
// another control waits. Each must answer with its own control's page, or, where
// no page can answer (a dialog's handler, a dead renderer), fail at once saying so.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/browser_on_engine/TwoControls.h"

#include <navorin/com/ErrorInfo.h>
#include <navorin/page_automation/Navorin.h>

#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEnginePage>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

enum class Event { BeforeNavigate2, NavigateComplete2, DocumentComplete, NavigateError, PageDialog, RendererEnded };
enum class Call { Read, Write, SubmitAndWait, LoadHTML };
enum class Target { Same, Other };
enum class Nesting { TopLevel, InsideAnotherWait };

const char* Name(Event e)
{
    switch (e) {
    case Event::BeforeNavigate2: return "BeforeNavigate2";
    case Event::NavigateComplete2: return "NavigateComplete2";
    case Event::DocumentComplete: return "DocumentComplete";
    case Event::NavigateError: return "NavigateError";
    case Event::PageDialog: return "PageDialog";
    case Event::RendererEnded: return "RendererEnded";
    }
    return "?";
}

const char* Name(Call c)
{
    switch (c) {
    case Call::Read: return "Read";
    case Call::Write: return "Write";
    case Call::SubmitAndWait: return "SubmitAndWait";
    case Call::LoadHTML: return "LoadHTML";
    }
    return "?";
}

void PrintTo(Event e, std::ostream* os) { *os << Name(e); }
void PrintTo(Call c, std::ostream* os) { *os << Name(c); }
void PrintTo(Target t, std::ostream* os) { *os << (t == Target::Same ? "on itself" : "on another control"); }
void PrintTo(Nesting n, std::ostream* os) { *os << (n == Nesting::TopLevel ? "at the top level" : "inside a wait"); }

using Case = std::tuple<Event, Call, Target, Nesting>;

// What the handler's call brought back.
struct Outcome {
    bool ok = false;
    std::string text;  // the page's text, or the failure's message
    qint64 ms = 0;
};

// The control under test arms one handler, which makes one call on itself or on
// the other control.
class HandlerCalls : public TwoControls, public ::testing::WithParamInterface<Case> {
protected:
    // Asks the page, without waiting, until it has its form; then runs then.
    void whenFormShown(QWebEnginePage& page, const std::function<void()>& then)
    {
        page.runJavaScript(QStringLiteral("document.forms.length"), [this, &page, then](const QVariant& forms) {
            if (forms.toInt() > 0) {
                QTimer::singleShot(0, context(), then);
            } else {
                QTimer::singleShot(10, context(), [this, &page, then] { whenFormShown(page, then); });
            }
        });
    }

    browser::BrowserControl& controlFor(Target t) { return t == Target::Same ? control() : *other_; }

    Outcome make(Call call, browser::BrowserControl& on)
    {
        QElapsedTimer clock;
        clock.start();
        Outcome out;
        try {
            TNavorin nav(on.DefaultInterface());
            switch (call) {
            case Call::Read: out.text = Utf8(nav.WebContent()); break;
            case Call::Write:
                nav.WebFormSetFieldValue(0, u"q", u"written");
                out.text = Utf8(nav.WebFormFieldValue(0, u"q"));
                break;
            case Call::SubmitAndWait: {
                const auto done = on.WaitForDocumentAfter([&] { nav.WebFormSubmit(0); }, 10s);
                if (!done) throw classlib::Exception(done.message());
                out.text = Utf8(nav.WebContent());
                break;
            }
            case Call::LoadHTML:
                nav.WebLoadHTML(u"<html><body><p>loaded</p></body></html>");
                out.text = Utf8(nav.WebContent());
                break;
            }
            out.ok = true;
        } catch (const std::exception& e) {
            out.text = e.what();
        }
        out.ms = clock.elapsed();
        return out;
    }

    // Arms the handler of event on the control under test; it makes call on target once.
    void arm(Event event, Call call, Target target)
    {
        auto run = [this, call, target] {
            if (outcome_) return;
            outcome_ = Outcome{};
            *outcome_ = make(call, controlFor(target));
        };
        auto& c = control();
        switch (event) {
        case Event::BeforeNavigate2:
            c.setOnBeforeNavigate2([this, run](QObject*, com::IDispatch* pDisp, com::VARIANT* url, com::VARIANT*,
                                               com::VARIANT*, com::VARIANT*, com::VARIANT*, com::VARIANT_BOOL*) {
                if (IsTop(control(), pDisp) && Names(url, "late.html")) run();
            });
            break;
        case Event::NavigateComplete2:
            c.setOnNavigateComplete2([this, run](QObject*, com::IDispatch* pDisp, com::VARIANT* url) {
                if (IsTop(control(), pDisp) && Names(url, "target.html")) run();
            });
            break;
        case Event::DocumentComplete:
            c.setOnDocumentComplete([this, run](QObject*, com::IDispatch* pDisp, com::VARIANT* url) {
                if (IsTop(control(), pDisp) && Names(url, "target.html")) run();
            });
            break;
        case Event::NavigateError:
            c.setOnNavigateError([this, run](QObject*, com::IDispatch* pDisp, com::VARIANT* url, com::VARIANT*,
                                             com::VARIANT*, com::VARIANT_BOOL*) {
                if (IsTop(control(), pDisp) && Names(url, "missing.html")) run();
            });
            break;
        case Event::PageDialog:
            c.setOnPageDialog([run](QObject*, const browser::PageDialog&) -> std::optional<browser::DialogAnswer> {
                run();
                return std::nullopt;
            });
            break;
        case Event::RendererEnded: c.setOnRendererTerminated([run](QObject*) { run(); }); break;
        }
    }

    // Starts what raises event on the control under test; it returns at once.
    void trigger(Event event)
    {
        auto go = [this](const char* path) {
            ASSERT_EQ(browser()->Navigate(U16(server().url(path)), com::VARIANT::Missing(), com::VARIANT::Missing(),
                                          com::VARIANT::Missing(), com::VARIANT::Missing()),
                      com::S_OK);
        };
        switch (event) {
        case Event::BeforeNavigate2: {
            // The page's own navigation: the engine asks for it inside a task of its own.
            auto* page = PageOf(backend());
            page->runJavaScript(QStringLiteral("location.href = '/late.html'"));
            break;
        }
        case Event::NavigateComplete2:
        case Event::DocumentComplete: go("/target.html"); break;
        case Event::NavigateError: go("/missing.html"); break;
        case Event::PageDialog: go("/dialog.html"); break;
        case Event::RendererEnded: killRendererIn(0ms); break;
        }
    }

    // What the page the call reaches shows: its text, or how the call fails.
    static std::string expectedText(const Case& c)
    {
        const auto [event, call, target, nesting] = c;
        if (call == Call::Write) return "written";
        if (call == Call::SubmitAndWait) return "result";
        if (call == Call::LoadHTML) return "loaded";
        if (target == Target::Other) return nesting == Nesting::TopLevel ? "other" : "slow";
        switch (event) {
        case Event::BeforeNavigate2: return "start";
        case Event::NavigateError: return "missing";
        default: return "target";
        }
    }
    // Where no page can answer, the message that says so; empty where the call succeeds.
    static std::string expectedFailure(const Case& c)
    {
        const auto [event, call, target, nesting] = c;
        if (event == Event::PageDialog) return "page dialog's answer";
        if (event == Event::RendererEnded && target == Target::Same && call != Call::LoadHTML) return "renderer";
        return {};
    }
    // BeforeNavigate2 of the page's own navigation comes while the engine goes on
    // with it: a call on the page being left may meet its replacement, and is then
    // told so at once.
    static bool mayMeetTheNextDocument(const Case& c)
    {
        const auto [event, call, target, nesting] = c;
        return event == Event::BeforeNavigate2 && target == Target::Same && call != Call::LoadHTML;
    }
    // NavigateComplete2 comes as the new document is made, before any of it is
    // parsed: its own handler may find it without a body or the form, but it is
    // answered.
    static bool partlyParsed(const Case& c)
    {
        const auto [event, call, target, nesting] = c;
        return event == Event::NavigateComplete2 && target == Target::Same && call != Call::LoadHTML;
    }

    std::optional<Outcome> outcome_;
};

TEST_P(HandlerCalls, AnswerPromptlyWithTheirOwnControlsPage)
{
    // Named apart, not bound: a lambda below captures the event.
    const Event event = std::get<0>(GetParam());
    const Call call = std::get<1>(GetParam());
    const Target target = std::get<2>(GetParam());
    const Nesting nesting = std::get<3>(GetParam());
    ASSERT_TRUE(navigateAndWait(server().url("/start.html")));
    ASSERT_TRUE(other_->NavigateAndWait(U16(server().url("/other.html")), 20s));
    // A call that cannot be answered fails within this, not after it.
    control().setCallTimeout(5s);
    other_->setCallTimeout(5s);
    arm(event, call, target);

    if (nesting == Nesting::TopLevel) {
        trigger(event);
    } else {
        // The event comes while the other control waits for a page that is slow to
        // load, once that page shows its form.
        bool triggered = false;
        other_->setOnNavigateComplete2([&](QObject*, com::IDispatch* pDisp, com::VARIANT* url) {
            if (!IsTop(*other_, pDisp) || !Names(url, "slow.html")) return;
            whenFormShown(*PageOf(*otherBackend_), [&] {
                triggered = true;
                trigger(event);
            });
        });
        static_cast<void>(other_->NavigateAndWait(U16(server().url("/slow.html")), 20s));
        other_->setOnNavigateComplete2(nullptr);
        ASSERT_TRUE(triggered);
    }
    ASSERT_TRUE(PumpUntil([&] { return outcome_.has_value(); }, 20s)) << "the handler did not run";
    const Outcome& out = *outcome_;
    const std::string failure = expectedFailure(GetParam());
    if (partlyParsed(GetParam())) {
        if (!out.ok) {
            EXPECT_THAT(out.text, ::testing::AnyOf(HasSubstr("not found"), HasSubstr("no body")))
                << "after " << out.ms << " ms";
        }
    } else if (failure.empty() && mayMeetTheNextDocument(GetParam()) && !out.ok) {
        EXPECT_THAT(out.text, HasSubstr("no longer shown")) << "after " << out.ms << " ms";
    } else if (failure.empty()) {
        EXPECT_TRUE(out.ok) << out.text << " after " << out.ms << " ms";
        EXPECT_THAT(out.text, HasSubstr(expectedText(GetParam()))) << "after " << out.ms << " ms";
    } else {
        EXPECT_FALSE(out.ok) << out.text;
        EXPECT_THAT(out.text, HasSubstr(failure)) << "after " << out.ms << " ms";
    }
    // Both controls stay usable.
    control().setOnBeforeNavigate2(nullptr);
    control().setOnNavigateComplete2(nullptr);
    control().setOnDocumentComplete(nullptr);
    control().setOnNavigateError(nullptr);
    control().setOnPageDialog(nullptr);
    control().setOnRendererTerminated(nullptr);
    ASSERT_TRUE(navigateAndWait(server().url("/result.html")));
    EXPECT_EQ(Utf8(TNavorin(control().DefaultInterface()).WebContent()), "result");
    ASSERT_TRUE(other_->NavigateAndWait(U16(server().url("/result.html")), 20s));
    EXPECT_EQ(Utf8(TNavorin(other_->DefaultInterface()).WebContent()), "result");
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const auto [event, call, target, nesting] = info.param;
    return std::string(Name(event)) + "_" + Name(call) + (target == Target::Same ? "_OnItself" : "_OnAnother") +
           (nesting == Nesting::TopLevel ? "_AtTopLevel" : "_InsideAnotherWait");
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, HandlerCalls,
    ::testing::Combine(::testing::Values(Event::BeforeNavigate2, Event::NavigateComplete2, Event::DocumentComplete,
                                         Event::NavigateError, Event::PageDialog, Event::RendererEnded),
                       ::testing::Values(Call::Read, Call::Write, Call::SubmitAndWait, Call::LoadHTML),
                       ::testing::Values(Target::Same, Target::Other),
                       ::testing::Values(Nesting::TopLevel, Nesting::InsideAnotherWait)),
    CaseName);

}  // namespace
}  // namespace navorin::test
