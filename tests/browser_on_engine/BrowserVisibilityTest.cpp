// A control that nobody sees still runs its page as a shown one: the page is
// visible to itself, and the view paints once it is shown.

#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"

#include <QImage>
#include <QVariant>
#include <QWebEnginePage>

#include <string>

namespace navorin::test {
namespace {

// Each change of the page's visibility, and what it is when asked.
const char VisibilityPage[] =
    "<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:rgb(30,160,90)}</style>"
    "</head><body><script>window.changes=[];"
    "document.addEventListener('visibilitychange',()=>changes.push(document.visibilityState));"
    "</script></body></html>";

const QColor PageColour(30, 160, 90);

// A window never shown unless a test shows it.
class BrowserVisibility : public EngineTest {
protected:
    BrowserVisibility() : EngineTest(Window::NeverShown)
    {
        window()->resize(400, 300);
        control().resize(400, 300);
    }

    QWidget* window() { return control().window(); }

    [[nodiscard]] ::testing::AssertionResult load() { return loadPage("/page.html", VisibilityPage); }

    std::string evaluate(const QString& script)
    {
        return EvaluateInPage(*PageOf(backend()), script)
            .value_or(QStringLiteral("no answer"))
            .toString()
            .toStdString();
    }

    // What the page says of itself: its visibility, whether it is hidden, and the
    // visibility changes it has seen.
    std::string pageState()
    {
        return evaluate(
            QStringLiteral("document.visibilityState + ' hidden=' + document.hidden + ' changes=' + changes.join()"));
    }

    // Pixels of the control not in the page's colour.
    int pixelsNotPage()
    {
        const QImage image = control().grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).rgb() != PageColour.rgb();
        }
        return count;
    }

    [[nodiscard]] bool paintsThePage()
    {
        return PumpUntil([&] { return pixelsNotPage() == 0; }, std::chrono::seconds(20));
    }
};

TEST_F(BrowserVisibility, APageInAControlNeverShownIsVisibleToItself)
{
    ASSERT_TRUE(load());
    EXPECT_EQ(pageState(), "visible hidden=false changes=");
    EXPECT_EQ(evaluate(QStringLiteral("innerWidth + 'x' + innerHeight")), "400x300")
        << "the page is not laid out at the control's size";
    EXPECT_FALSE(control().isVisible()) << "the control was shown after all; the case proves nothing";

    // A second page as well: the next document must not start hidden.
    ASSERT_TRUE(load());
    EXPECT_EQ(pageState(), "visible hidden=false changes=");
}

TEST_F(BrowserVisibility, APageStaysVisibleWhenItsWindowIsHiddenOrMinimised)
{
    window()->show();
    ASSERT_TRUE(load());
    ASSERT_TRUE(paintsThePage()) << pixelsNotPage() << " pixels are not the page's";

    window()->hide();
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(pageState(), "visible hidden=false changes=") << "after the window was hidden";

    window()->showMinimized();
    Pump(std::chrono::milliseconds(100));
    window()->hide();
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(pageState(), "visible hidden=false changes=") << "after the window was minimised";
}

TEST_F(BrowserVisibility, AControlShownAfterItsPageLoadedPaintsIt)
{
    ASSERT_TRUE(load());
    window()->show();
    EXPECT_TRUE(paintsThePage()) << pixelsNotPage() << " pixels are not the page's after the first show";

    // Hidden and shown again, with a page loaded meanwhile.
    window()->hide();
    ASSERT_TRUE(load());
    window()->showNormal();
    EXPECT_TRUE(paintsThePage()) << pixelsNotPage() << " pixels are not the page's after the second show";
    EXPECT_EQ(pageState(), "visible hidden=false changes=");
}

}  // namespace
}  // namespace navorin::test
