// TNavorin on the real engine where pages and renderers misbehave: every load
// either puts its text in place or raises, and every read sees the page as it is.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include "tests/support/StringItems.h"
#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/OleError.h>
#include <navorin/page_automation/Navorin.h>

#include <gmock/gmock.h>

#include <QThread>
#include <QTimer>
#include <QWebEnginePage>

#include <csignal>
#include <functional>
#include <string>

namespace navorin::test {
namespace {

using classlib::UnicodeString;
using ::testing::HasSubstr;
using S = std::vector<UnicodeString>;

class NavorinFaults : public EngineTest {
public:
    using EngineTest::backend;
    using EngineTest::context;
    using EngineTest::control;
    using EngineTest::server;

    navorin::TNavorin& nav()
    {
        if (!nav_) nav_ = std::make_unique<navorin::TNavorin>(browser());
        return *nav_;
    }
    // What f raised, "" when nothing.
    static std::string raised(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

private:
    std::unique_ptr<navorin::TNavorin> nav_;
};

// --- reads that start afresh ---------------------------------------------------

std::string Nested(int depth, const std::string& inner)
{
    std::string html;
    html.reserve(static_cast<std::size_t>(depth) * 11 + inner.size());
    for (int i = 0; i < depth; ++i) html += "<div>";
    html += inner;
    for (int i = 0; i < depth; ++i) html += "</div>";
    return html;
}

TEST_F(NavorinFaults, ReadWhoseDocumentIsReplacedMeanwhileAnswersFromTheNewOne)
{
    ASSERT_TRUE(loadPage("/old.html", R"(<html><body><a href="/old-1">1</a><a href="/old-2">2</a></body></html>)"));
    // Replaced from inside the read's first round trip, after the page has answered it.
    QTimer::singleShot(0, context(), [this] {
        navorin::TNavorin(browser()).WebLoadHTML(u"<html><body><a href=\"/new\">new</a></body></html>");
    });
    ASSERT_EQ(raised([&] { nav().WebLinks(); }), "");
    const S links = Items(nav().Links());
    ASSERT_EQ(links.size(), 1u) << ::testing::PrintToString(links);
    EXPECT_THAT(classlib::Utf16ToUtf8(links[0]), HasSubstr("/new"));
}

TEST_F(NavorinFaults, ReadAfterATimedOutLoadAnswersFromTheDocumentAsItIsNow)
{
    ASSERT_TRUE(loadPage("/old.html", R"(<html><body><a href="/old">old</a></body></html>)"));
    // Deep enough that its parse outlasts the load's call.
    const std::string deep = "<html><body>" + Nested(10000, R"(<a href="/deep">deep</a>)") + "</body></html>";
    control().setCallTimeout(100ms);
    EXPECT_THAT(raised([&] { nav().WebLoadHTML(U16(deep)); }), HasSubstr("did not answer"));
    control().setCallTimeout(60s);
    ASSERT_EQ(raised([&] { nav().WebLinks(); }), "");
    const S links = Items(nav().Links());
    ASSERT_EQ(links.size(), 1u) << ::testing::PrintToString(links);
    EXPECT_THAT(classlib::Utf16ToUtf8(links[0]), HasSubstr("/deep"));
    EXPECT_EQ(raised([&] { nav().WebContent(); }), "");
}

// The blank page of the load must be the one written into, however fast it
// follows another blank page.
TEST_F(NavorinFaults, LoadRightAfterABlankPageKeepsItsText)
{
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(navigateAndWait("about:blank")) << "round " << i;
        com::READYSTATE s{};
        ASSERT_EQ(browser()->get_ReadyState(&s), com::S_OK);
        ASSERT_EQ(s, com::READYSTATE_COMPLETE);
        const std::string text = "loaded " + std::to_string(i);
        nav().WebLoadHTML(U16("<html><body><p>" + text + "</p></body></html>"));
        ASSERT_EQ(Utf8(nav().WebContent()), text) << "round " << i;
    }
}

// A program may call from its own queued call (a zero-time single shot, here
// posted while the engine reports a load's end and has its own work queued): the
// message pump inside the load must still let that work through, or the blank
// page never comes and a healthy renderer is taken for hung.
TEST_F(NavorinFaults, LoadFromAQueuedCallLoadsItsText)
{
    server().addPage("/start.html", "<html><body><p>start</p></body></html>");
    for (int i = 0; i < 5; ++i) {
        const std::string text = "queued " + std::to_string(i);
        std::string failure = "not run";
        QObject::connect(
            PageOf(backend()), &QWebEnginePage::loadFinished, context(),
            [&] {
                QTimer::singleShot(0, context(), [&] {
                    failure = raised([&] { nav().WebLoadHTML(U16("<html><body><p>" + text + "</p></body></html>")); });
                });
            },
            Qt::SingleShotConnection);
        ASSERT_EQ(browser()->Navigate(U16(server().url("/start.html?" + std::to_string(i))), com::VARIANT::Missing(),
                                      com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing()),
                  com::S_OK);
        ASSERT_TRUE(PumpUntil([&] { return failure != "not run"; }, std::chrono::seconds(40))) << "round " << i;
        ASSERT_EQ(failure, "") << "round " << i;
        ASSERT_EQ(Utf8(nav().WebContent()), text) << "round " << i;
    }
}

struct LoadFailure {
    const char* name;
    // Arranges the failure; the text given to WebLoadHTML.
    std::string (*arrange)(NavorinFaults&);
    const char* says;
};

const char kEndlessScript[] = "<html><body><p>never</p><script>for (;;) {}</script></body></html>";

class NavorinLoadFailures : public NavorinFaults, public ::testing::WithParamInterface<LoadFailure> {
public:
    void killDuringCall(std::chrono::milliseconds delay) { killRendererIn(delay); }
    void replaceBlankPage(const std::string& url)
    {
        control().setOnBeforeNavigate2([this, url](QObject*, com::IDispatch*, com::VARIANT* URL, com::VARIANT*,
                                                   com::VARIANT*, com::VARIANT*, com::VARIANT*, com::VARIANT_BOOL*) {
            if (URL->vt != com::VT_BSTR || URL->bstrVal != u"about:blank") return;
            QTimer::singleShot(0, context(), [this, url] {
                browser()->Navigate(U16(url), com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing(),
                                    com::VARIANT::Missing());
            });
        });
    }
};

TEST_P(NavorinLoadFailures, RaiseAndSayWhy)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body>start</body></html>"));
    const std::string html = GetParam().arrange(*this);
    const std::string why = raised([&] { nav().WebLoadHTML(U16(html)); });
    EXPECT_THAT(why, HasSubstr(GetParam().says));
    // The control stays usable.
    ASSERT_TRUE(loadPage("/after.html", "<html><body>after</body></html>"));
    EXPECT_EQ(Utf8(nav().WebContent()), "after");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavorinLoadFailures,
    ::testing::Values(LoadFailure{"RendererKilledInTheLoad",
                                  [](NavorinFaults& fixture) {
                                      fixture.control().setCallTimeout(std::chrono::seconds(20));
                                      QTimer::singleShot(0, fixture.context(), [&fixture] {
                                          // Once the blank page is there, the load's call waits on the script.
                                          QTimer::singleShot(400, fixture.context(), [&fixture] {
                                              ::kill(static_cast<pid_t>(PageOf(fixture.backend())->renderProcessPid()),
                                                     SIGKILL);
                                          });
                                      });
                                      return std::string(kEndlessScript);
                                  },
                                  "renderer process has ended"},
                      LoadFailure{"LoadPastTheTimeout",
                                  [](NavorinFaults& fixture) {
                                      fixture.control().setCallTimeout(std::chrono::milliseconds(700));
                                      return std::string(kEndlessScript);
                                  },
                                  "did not answer within"},
                      LoadFailure{"ReplacingNavigation",
                                  [](NavorinFaults& fixture) {
                                      auto& self = static_cast<NavorinLoadFailures&>(fixture);
                                      self.server().addPage("/other.html", "<html><body>other</body></html>");
                                      self.replaceBlankPage(self.server().url("/other.html"));
                                      return std::string("<html><body>text</body></html>");
                                  },
                                  "another navigation replaced the blank page"}),
    [](const auto& p) { return std::string(p.param.name); });

// A renderer that ends while the blank page is awaited is replaced, and the
// text goes into the blank page of its successor.
TEST_F(NavorinFaults, RendererKilledInTheWaitForTheBlankPageIsReplaced)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body>start</body></html>"));
    control().setOnBeforeNavigate2([this](QObject*, com::IDispatch*, com::VARIANT* URL, com::VARIANT*, com::VARIANT*,
                                          com::VARIANT*, com::VARIANT*, com::VARIANT_BOOL*) {
        if (URL->vt == com::VT_BSTR && URL->bstrVal == u"about:blank") {
            ::kill(static_cast<pid_t>(PageOf(backend())->renderProcessPid()), SIGKILL);
        }
    });
    EXPECT_EQ(raised([&] { nav().WebLoadHTML(u"<html><body><p>in place</p></body></html>"); }), "");
    EXPECT_EQ(Utf8(nav().WebContent()), "in place");
}

TEST_F(NavorinFaults, LinksOfALoadedDocumentAreNeverLost)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body>start</body></html>"));
    nav().WebLoadHTML(u"<html><body><a href='/rel'>a</a><a href='page.html'>b</a>"
                      u"<a href='http://example.test/abs'>c</a><a href='#frag'>d</a>"
                      u"<map name='m'><area href='area.html'></map><a>no href</a></body></html>");
    nav().WebLinks();
    const S links = Items(nav().Links());
    ASSERT_EQ(links.size(), 5u);
    for (const auto& link : links) EXPECT_FALSE(link.empty());
    EXPECT_THAT(Utf8(links[0]), HasSubstr("rel"));
    EXPECT_THAT(Utf8(links[1]), HasSubstr("page.html"));
    EXPECT_EQ(links[2], u"http://example.test/abs");
    EXPECT_THAT(Utf8(links[3]), HasSubstr("#frag"));
    EXPECT_THAT(Utf8(links[4]), HasSubstr("area.html"));
}

// The page renames its forms and links by itself while the caller pumps
// nothing: each operation reads the page as it is when it starts.
TEST_F(NavorinFaults, OperationsSeeAPageThatChangedItselfWithoutAPump)
{
    ASSERT_TRUE(loadPage("/changing.html", R"(<html><body><form name='before'><input name='q'></form>
<a href='/before'>x</a><script>
setTimeout(() => { document.forms[0].name = 'after'; document.links[0].href = '/after'; }, 200);
</script></body></html>)"));
    nav().WebFormNames();
    nav().WebLinks();
    EXPECT_EQ(Items(nav().Forms()), (S{u"before"}));
    EXPECT_EQ(Items(nav().Links()), (S{U16(server().url("/before"))}));
    // The renderer runs on in its own process; this one only sleeps.
    QThread::msleep(600);
    nav().Forms().Clear();
    nav().WebFormNames();
    nav().WebLinks();
    EXPECT_EQ(Items(nav().Forms()), (S{u"after"}));
    EXPECT_EQ(Items(nav().Links()), (S{U16(server().url("/after"))}));
}

}  // namespace
}  // namespace navorin::test
