// A page opens no window, by a script or by a person's click.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QTest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>

#include <functional>
#include <string>

namespace navorin::test {
namespace {

using ::testing::IsEmpty;

class PageWindows : public EngineTest {
protected:
    void SetUp() override
    {
        QObject::connect(PageOf(backend()), &QWebEnginePage::newWindowRequested, context(),
                         [this](QWebEngineNewWindowRequest&) { ++windowRequests_; });
        widgetsBefore_ = QApplication::topLevelWidgets().size();
    }
    QVariant inPage(const char* script)
    {
        return EvaluateInPage(*PageOf(backend()), QString::fromUtf8(script), 5s).value_or(QVariant());
    }
    int windowRequests_ = 0;
    qsizetype widgetsBefore_ = 0;
};

TEST_F(PageWindows, ScriptOpensNoneAndTheNextReadAnswers)
{
    server().addPage("/popup.html", "<html><body>popup</body></html>");
    ASSERT_TRUE(loadPage("/opener.html", R"(<html><body><p id="out">waiting</p><script>
let opened = 0;
for (let i = 0; i < 300; ++i) if (window.open('/popup.html?' + i, '_blank')) ++opened;
document.getElementById('out').textContent = 'opened ' + opened;
</script></body></html>)"));
    // Each window the engine made slowed the next call past 20 s.
    control().setCallTimeout(10s);
    com::ComPtr<com::IHTMLElement> b = body();
    ASSERT_TRUE(b) << lastError();
    com::BSTR text;
    ASSERT_TRUE(com::Succeeded(b->get_innerText(&text))) << lastError();
    EXPECT_EQ(Utf8(text), "opened 0");
    Pump(200ms);
    EXPECT_EQ(windowRequests_, 0);
    EXPECT_THAT(server().requestsFor("/popup.html"), IsEmpty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), widgetsBefore_);
}

struct ClickCase {
    const char* name;
    const char* element;  // what covers the page, id "hit"
    bool followed;        // whether /target.html is loaded in the control
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class PageWindowsOnClick : public PageWindows, public ::testing::WithParamInterface<ClickCase> {};

// A person's click is a real gesture: a plain link is followed. A window it asks
// for, by target=_blank or by window.open in its handler, is not opened, and the
// page stays as it was.
TEST_P(PageWindowsOnClick, ATargetBlankLinkIsRefusedAndThePageStays)
{
    const ClickCase& c = GetParam();
    server().addPage("/target.html", "<html><body>target</body></html>");
    const std::string page = std::string(R"(<html><head><style>
#hit { position: fixed; left: 0; top: 0; width: 100%; height: 100%; display: block; }
</style></head><body>)") + c.element +
                             R"(<script>window.clicks = 0;
document.getElementById('hit').addEventListener('click', () => ++window.clicks);
</script></body></html>)";
    ASSERT_TRUE(loadPage("/links.html", page));
    const std::string here = server().url("/links.html");
    clearEvents();

    QWidget* view = backend().view();
    ASSERT_TRUE(view->focusProxy());
    // The engine drops input that comes before its first frame is on screen, and
    // the view says nothing of that frame: click until the page has had one.
    auto clickUntil = [&](const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::NoModifier, view->rect().center());
            if (PumpUntil(done, 500ms, 20ms)) return true;
        }
        return false;
    };

    if (c.followed) {
        ASSERT_TRUE(clickUntil([&] { return !server().requestsFor("/target.html").empty(); }));
        return;
    }
    ASSERT_TRUE(clickUntil([&] { return inPage("window.clicks").toInt() > 0; })) << "no click came";
    Pump(500ms);
    EXPECT_THAT(server().requestsFor("/target.html"), IsEmpty());
    EXPECT_EQ(PageOf(backend())->url().toString().toStdString(), here);
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), widgetsBefore_);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, PageWindowsOnClick,
    ::testing::Values(ClickCase{"PlainLink", R"(<a id="hit" href="/target.html">go</a>)", true},
                      ClickCase{"TargetBlankLink", R"(<a id="hit" href="/target.html" target="_blank">go</a>)", false},
                      ClickCase{"WindowOpenInTheClick",
                                R"html(<button id="hit" onclick="window.open('/target.html')">go</button>)html",
                                false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace navorin::test
