// A control that nobody sees still runs its page as a shown one: the page is
// visible to itself, and the view paints once it is shown.

#include "tests/support/EngineTest.h"

#include <QImage>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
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

// Its own window, never shown unless a test shows it.
class BrowserVisibility : public ::testing::Test {
protected:
    BrowserVisibility() : window_(std::make_unique<QWidget>())
    {
        window_->resize(400, 300);
        auto engine = std::make_unique<browser::WebEngineBackend>(window_.get());
        backend_ = engine.get();
        control_ = new browser::BrowserControl(std::move(engine), window_.get());
        control_->resize(400, 300);
        control_->OnDocumentComplete = [this](QObject*, com::IDispatch*, com::VARIANT*) { ++completed_; };
        server_.addPage("/page.html", VisibilityPage);
    }
    ~BrowserVisibility() override
    {
        window_.reset();
        Pump(std::chrono::milliseconds(50));
    }

    [[nodiscard]] bool load()
    {
        const int before = completed_;
        if (com::Failed(control_->DefaultInterface()->Navigate(U16(server_.url("/page.html")), com::VARIANT::Missing(),
                                                               com::VARIANT::Missing(), com::VARIANT::Missing(),
                                                               com::VARIANT::Missing()))) {
            return false;
        }
        return PumpUntil([&] { return completed_ > before; });
    }

    std::string evaluate(const QString& script)
    {
        QString answer = QStringLiteral("no answer");
        bool done = false;
        backend_->page()->runJavaScript(script, [&](const QVariant& v) {
            answer = v.toString();
            done = true;
        });
        PumpUntil([&] { return done; }, std::chrono::seconds(10));
        return answer.toStdString();
    }

    // What the page says of itself: its visibility, whether it is hidden, and the
    // visibility changes it has seen.
    std::string pageState()
    {
        return evaluate(
            QStringLiteral("document.visibilityState + ' hidden=' + document.hidden + ' changes=' + changes.join()"));
    }

    // Pixels of the control not in the page's colour.
    int pixelsNotPage() const
    {
        const QImage image = control_->grab().toImage();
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

    TestServer server_;
    std::unique_ptr<QWidget> window_;
    browser::WebEngineBackend* backend_ = nullptr;
    browser::BrowserControl* control_ = nullptr;
    int completed_ = 0;
};

TEST_F(BrowserVisibility, APageInAControlNeverShownIsVisibleToItself)
{
    ASSERT_TRUE(load());
    EXPECT_EQ(pageState(), "visible hidden=false changes=");
    EXPECT_EQ(evaluate(QStringLiteral("innerWidth + 'x' + innerHeight")), "400x300")
        << "the page is not laid out at the control's size";
    EXPECT_FALSE(control_->isVisible()) << "the control was shown after all; the case proves nothing";

    // A second page as well: the next document must not start hidden.
    ASSERT_TRUE(load());
    EXPECT_EQ(pageState(), "visible hidden=false changes=");
}

TEST_F(BrowserVisibility, APageStaysVisibleWhenItsWindowIsHiddenOrMinimised)
{
    window_->show();
    ASSERT_TRUE(load());
    ASSERT_TRUE(paintsThePage()) << pixelsNotPage() << " pixels are not the page's";

    window_->hide();
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(pageState(), "visible hidden=false changes=") << "after the window was hidden";

    window_->showMinimized();
    Pump(std::chrono::milliseconds(100));
    window_->hide();
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(pageState(), "visible hidden=false changes=") << "after the window was minimised";
}

TEST_F(BrowserVisibility, AControlShownAfterItsPageLoadedPaintsIt)
{
    ASSERT_TRUE(load());
    window_->show();
    EXPECT_TRUE(paintsThePage()) << pixelsNotPage() << " pixels are not the page's after the first show";

    // Hidden and shown again, with a page loaded meanwhile.
    window_->hide();
    ASSERT_TRUE(load());
    window_->showNormal();
    EXPECT_TRUE(paintsThePage()) << pixelsNotPage() << " pixels are not the page's after the second show";
    EXPECT_EQ(pageState(), "visible hidden=false changes=");
}

}  // namespace
}  // namespace navorin::test
