// A cancel in BeforeNavigate2 is a veto: a navigation the handler cancels never
// reaches the server, whatever the page did to start it and however long the
// handler takes, and one it allows reaches it exactly once and is shown with its
// events. Where the engine sends the request before it can be vetoed, the handler
// is told so, and whatever is shown still has its events.
#include "browser/control/NestedWait.h"
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"

#include <navorin/control/BrowserEngine.h>

#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace navorin::test {
namespace {

enum class Kind { LinkClick, GetSubmit, PostSubmit, ScriptLocation, ControlNavigate };
enum class Handler { CancelsAtOnce, CancelsAfterANestedWait, ReadsThePageThenCancels, Allows };

const char* Name(Kind k)
{
    switch (k) {
    case Kind::LinkClick: return "LinkClick";
    case Kind::GetSubmit: return "GetSubmit";
    case Kind::PostSubmit: return "PostSubmit";
    case Kind::ScriptLocation: return "ScriptLocation";
    case Kind::ControlNavigate: return "ControlNavigate";
    }
    return "?";
}

const char* Name(Handler h)
{
    switch (h) {
    case Handler::CancelsAtOnce: return "CancelsAtOnce";
    case Handler::CancelsAfterANestedWait: return "CancelsAfterANestedWait";
    case Handler::ReadsThePageThenCancels: return "ReadsThePageThenCancels";
    case Handler::Allows: return "Allows";
    }
    return "?";
}

void PrintTo(Kind k, std::ostream* os) { *os << Name(k); }
void PrintTo(Handler h, std::ostream* os) { *os << Name(h); }

constexpr char kTargetPath[] = "/target";
constexpr char kStartText[] = "start page";
constexpr char kTargetText[] = "target page";

// Each way in leads to kTargetPath. The POST form's field holds what urlencoding
// must escape, and its button has a name, so its name=value is part of the body.
constexpr char kStartPage[] = R"(<!DOCTYPE html><html><head><title>start</title></head><body>
<p>start page</p>
<a id="link" href="/target"></a>
<form id="get" action="/target" method="get">
  <input type="hidden" name="q" value="a b&amp;c"><button id="get-go" type="submit"></button>
</form>
<form id="post" action="/target" method="post">
  <input type="hidden" name="field" value="x y=z&amp;"><button id="post-go" type="submit" name="act" value="save"></button>
</form>
</body></html>)";
constexpr char kPostBody[] = "field=x+y%3Dz%26&act=save";

// An event as the control raised it, with the flags of a BeforeNavigate2.
struct Raised {
    std::string name;
    com::IDispatch* pDisp = nullptr;
    QUrl url;
    std::optional<std::int32_t> flags;
};

// The control's events recorded in one list, so that their order can be read;
// BeforeNavigate2 of onlyPath goes to the case's handler.
class VetoFixture : public EngineTest {
protected:
    void record(const std::string& onlyPath, std::function<void(com::VARIANT_BOOL*)> handler)
    {
        const auto url = [](const com::VARIANT* v) {
            return v && v->vt == com::VT_BSTR ? QUrl(QString::fromStdU16String(v->bstrVal)) : QUrl();
        };
        control().setOnBeforeNavigate2(
            [this, url, onlyPath, handler](QObject*, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* flags,
                                           com::VARIANT*, com::VARIANT*, com::VARIANT*, com::VARIANT_BOOL* cancel) {
                Raised r{"BeforeNavigate2", pDisp, url(URL), {}};
                if (flags && flags->vt == com::VT_I4) r.flags = flags->lVal;
                raised_.push_back(r);
                if (pDisp == topDispatch() && r.url.path().toStdString() == onlyPath) {
                    ++asked_;
                    handler(cancel);
                }
            });
        control().setOnNavigateComplete2([this, url](QObject*, com::IDispatch* pDisp, com::VARIANT* URL) {
            raised_.push_back({"NavigateComplete2", pDisp, url(URL), {}});
        });
        control().setOnDocumentComplete([this, url](QObject*, com::IDispatch* pDisp, com::VARIANT* URL) {
            raised_.push_back({"DocumentComplete", pDisp, url(URL), {}});
        });
    }

    // The top frame's events, as "name path" each.
    std::vector<std::string> topEvents() const
    {
        std::vector<std::string> out;
        for (const Raised& r : raised_) {
            if (r.pDisp == topDispatch()) out.push_back(r.name + " " + r.url.path().toStdString());
        }
        return out;
    }
    bool completed(const std::string& path) const
    {
        return std::ranges::any_of(raised_, [&](const Raised& r) {
            return r.pDisp == topDispatch() && r.name == "DocumentComplete" && r.url.path().toStdString() == path;
        });
    }
    std::string locationUrl()
    {
        com::BSTR url;
        EXPECT_EQ(browser()->get_LocationURL(&url), com::S_OK) << lastError();
        return Utf8(url);
    }
    std::string bodyText()
    {
        com::BSTR text;
        auto b = body();
        if (!b || com::Failed(b->get_innerText(&text))) return "(no body: " + lastError() + ")";
        return Utf8(text);
    }
    com::READYSTATE readyState()
    {
        com::READYSTATE state{};
        EXPECT_EQ(browser()->get_ReadyState(&state), com::S_OK);
        return state;
    }

    std::vector<Raised> raised_;
    int asked_ = 0;
};

using Case = std::tuple<Kind, Handler>;

class PageNavigationVeto : public VetoFixture, public ::testing::WithParamInterface<Case> {
protected:
    void start(Kind kind)
    {
        const auto inPage = [this](const char* script) {
            PageOf(backend())->runJavaScript(QString::fromLatin1(script));
        };
        switch (kind) {
        case Kind::LinkClick: inPage("document.getElementById('link').click()"); break;
        case Kind::GetSubmit: inPage("document.getElementById('get-go').click()"); break;
        case Kind::PostSubmit: inPage("document.getElementById('post-go').click()"); break;
        case Kind::ScriptLocation: inPage("location.href = '/target'"); break;
        case Kind::ControlNavigate:
            ASSERT_EQ(browser()->Navigate(U16(server().url(kTargetPath)), com::VARIANT::Missing(),
                                          com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing()),
                      com::S_OK)
                << lastError();
            break;
        }
    }
};

TEST_P(PageNavigationVeto, SendsNothingWhenCancelledAndOnceWhenAllowed)
{
    const Kind kind = std::get<0>(GetParam());
    const Handler handler = std::get<1>(GetParam());
    ASSERT_TRUE(loadPage("/start.html", kStartPage));
    server().addPage(kTargetPath, std::string("<html><body>") + kTargetText + "</body></html>");
    const std::string startUrl = server().url("/start.html");
    ASSERT_EQ(bodyText(), kStartText);

    std::optional<browser::NestedWait::End> waited;
    std::string readInHandler;
    record(kTargetPath, [&, handler](com::VARIANT_BOOL* cancel) {
        switch (handler) {
        case Handler::CancelsAtOnce: break;
        case Handler::CancelsAfterANestedWait: {
            // As long as a handler that asks a person takes, or longer.
            browser::NestedWait wait(10s);
            QTimer::singleShot(200ms, wait.context(), [&wait] { wait.finish(); });
            waited = wait.run();
            break;
        }
        case Handler::ReadsThePageThenCancels: readInHandler = bodyText(); break;
        case Handler::Allows: return;
        }
        *cancel = com::VARIANT_TRUE;
    });
    start(kind);
    ASSERT_TRUE(PumpUntil([&] { return asked_ > 0; }, 10s)) << "BeforeNavigate2 of the target never came";

    if (handler == Handler::Allows) {
        ASSERT_TRUE(PumpUntil([&] { return completed(kTargetPath); }, 10s))
            << "no DocumentComplete of the target; events: " << ::testing::PrintToString(topEvents());
        // Long enough for a second request or a second set of events to show.
        Pump(300ms);
        EXPECT_EQ(topEvents(), (std::vector<std::string>{"BeforeNavigate2 /target", "NavigateComplete2 /target",
                                                         "DocumentComplete /target"}));
        EXPECT_EQ(QUrl(QString::fromStdString(locationUrl())).path().toStdString(), kTargetPath);
        EXPECT_EQ(bodyText(), kTargetText);
        const auto requests = server().requestsFor(kTargetPath);
        ASSERT_EQ(requests.size(), 1U) << "the server saw the allowed navigation that many times";
        switch (kind) {
        case Kind::PostSubmit:
            EXPECT_EQ(requests[0].method, "POST");
            EXPECT_EQ(requests[0].body, kPostBody);
            break;
        case Kind::GetSubmit:
            EXPECT_EQ(requests[0].method, "GET");
            EXPECT_EQ(requests[0].param("q"), "a b&c");
            break;
        default: EXPECT_EQ(requests[0].method, "GET"); break;
        }
    } else {
        Pump(1500ms);
        EXPECT_EQ(server().requestsFor(kTargetPath).size(), 0U) << "the cancelled navigation reached the server";
        EXPECT_EQ(locationUrl(), startUrl) << "the page before was not kept";
        EXPECT_EQ(bodyText(), kStartText);
        EXPECT_EQ(readyState(), com::READYSTATE_COMPLETE);
        EXPECT_EQ(topEvents(), std::vector<std::string>{"BeforeNavigate2 /target"});
        if (handler == Handler::CancelsAfterANestedWait) {
            EXPECT_EQ(waited, browser::NestedWait::End::Finished);
        }
        if (handler == Handler::ReadsThePageThenCancels) {
            EXPECT_EQ(readInHandler, kStartText);
        }
    }
    EXPECT_EQ(asked_, 1) << "BeforeNavigate2 of the target raised that many times";
    // Held before its request, so none had been sent when its handler was asked.
    for (const Raised& r : raised_) {
        if (r.name != "BeforeNavigate2" || r.pDisp != topDispatch()) continue;
        ASSERT_TRUE(r.flags) << "Flags is not an I4";
        EXPECT_EQ(*r.flags & browser::kNavigationRequestSent, 0) << r.url.toString().toStdString();
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(Name(std::get<0>(info.param))) + "_" + Name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Table, PageNavigationVeto,
                         ::testing::Combine(::testing::Values(Kind::LinkClick, Kind::GetSubmit, Kind::PostSubmit,
                                                              Kind::ScriptLocation, Kind::ControlNavigate),
                                            ::testing::Values(Handler::CancelsAtOnce, Handler::CancelsAfterANestedWait,
                                                              Handler::ReadsThePageThenCancels, Handler::Allows)),
                         CaseName);

// A redirect is asked for once its first request has been answered: the handler
// learns that a request went out, and its cancel still keeps the page before.
class RedirectVeto : public VetoFixture {};

TEST_F(RedirectVeto, TheHandlerIsToldTheRequestWasSentAndTheCancelKeepsThePage)
{
    ASSERT_TRUE(loadPage("/page.html", "<html><body>page</body></html>"));
    server().addRedirect("/start", kTargetPath);
    // Slow to answer, so that the cancel comes before its document.
    server().addDelayedPage(kTargetPath, "<html><body>target</body></html>", 800ms);
    record(kTargetPath, [](com::VARIANT_BOOL* cancel) { *cancel = com::VARIANT_TRUE; });
    const auto done = control().WaitForDocumentAfter(
        [&] { PageOf(backend())->runJavaScript(QStringLiteral("location.href = '/start'")); }, 10s);
    EXPECT_EQ(done.outcome, browser::DocumentWait::CancelledAfterRequest) << Utf8(done.message());
    ASSERT_TRUE(PumpUntil([&] { return asked_ > 0; }, 10s)) << "BeforeNavigate2 of the redirect's target never came";
    Pump(1500ms);

    const auto target = std::find_if(raised_.begin(), raised_.end(), [](const Raised& r) {
        return r.name == "BeforeNavigate2" && r.url.path().toStdString() == kTargetPath;
    });
    ASSERT_NE(target, raised_.end());
    ASSERT_TRUE(target->flags) << "Flags is not an I4";
    EXPECT_NE(*target->flags & browser::kNavigationRequestSent, 0) << "Flags " << *target->flags;
    EXPECT_EQ(server().requestsFor("/start").size(), 1U);

    const std::string shown = locationUrl();
    EXPECT_EQ(shown, server().url("/page.html")) << "the page before was not kept";
    EXPECT_EQ(bodyText(), "page");
    // Whatever is shown has its events, and what is not shown has none.
    const auto events = topEvents();
    const auto count = [&](const std::string& e) { return std::count(events.begin(), events.end(), e); };
    const bool targetShown = QUrl(QString::fromStdString(shown)).path().toStdString() == kTargetPath;
    EXPECT_EQ(count("NavigateComplete2 /target"), targetShown ? 1 : 0) << ::testing::PrintToString(events);
    EXPECT_EQ(count("DocumentComplete /target"), targetShown ? 1 : 0) << ::testing::PrintToString(events);
}

// A form submitted again goes where and how its submitter said, with the
// submitter's pair, as the person's click sent it.
class HeldSubmission : public VetoFixture {};

TEST_F(HeldSubmission, TheSubmittersOwnAddressMethodAndPairReachTheServerOnce)
{
    ASSERT_TRUE(loadPage("/form.html", R"(<html><body><form action="/elsewhere" method="get">
<input name="field" value="v"><button id="go" name="act" value="save" formaction="/target" formmethod="post">
</button></form></body></html>)"));
    server().addPage(kTargetPath, "<html><body>target page</body></html>");
    record(kTargetPath, [](com::VARIANT_BOOL*) {});
    PageOf(backend())->runJavaScript(QStringLiteral("document.getElementById('go').click()"));
    ASSERT_TRUE(PumpUntil([&] { return completed(kTargetPath); }, 10s)) << ::testing::PrintToString(topEvents());
    EXPECT_EQ(asked_, 1);
    const auto sent = server().requestsFor(kTargetPath);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent.front().method, "POST");
    EXPECT_EQ(sent.front().body, "field=v&act=save");
    EXPECT_TRUE(server().requestsFor("/elsewhere").empty());
}

// A navigation made again goes into the history as the page's own would have: a
// replacement takes the place of the page's entry, an address gone to adds one.
struct HistoryCase {
    const char* name;
    const char* script;
    int entriesAfter;
};

class HeldHistory : public VetoFixture, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HeldHistory, TheNavigationMadeAgainKeepsItsPlaceInTheHistory)
{
    ASSERT_TRUE(loadPage("/page.html", "<html><body>page</body></html>"));
    server().addPage(kTargetPath, "<html><body>target page</body></html>");
    record(kTargetPath, [](com::VARIANT_BOOL*) {});
    ASSERT_EQ(PageOf(backend())->history()->count(), 1);
    PageOf(backend())->runJavaScript(QString::fromLatin1(GetParam().script));
    ASSERT_TRUE(PumpUntil([&] { return completed(kTargetPath); }, 10s)) << ::testing::PrintToString(topEvents());
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(server().requestsFor(kTargetPath).size(), 1U);
    EXPECT_EQ(PageOf(backend())->history()->count(), GetParam().entriesAfter);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeldHistory,
                         ::testing::Values(HistoryCase{"Assign", "location.assign('/target')", 2},
                                           HistoryCase{"Replace", "location.replace('/target')", 1}),
                         [](const ::testing::TestParamInfo<HistoryCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace navorin::test
