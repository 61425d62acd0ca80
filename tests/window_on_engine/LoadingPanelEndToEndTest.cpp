#include "tests/window_on_engine/WindowOnEngine.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace navorin::test {
namespace {

// A strong colour that neither the window nor a page's default has, so a pixel
// of it can only come from the page.
const QColor PageColour(200, 40, 40);
const QColor LightBlue(187, 219, 255);

const char ColouredStyle[] = "<style>html,body{margin:0;background:rgb(200,40,40);color:#fff;"
                             "font:15px sans-serif}h1{margin:0;padding:24px 20px 8px}p{margin:0 20px}</style>";

std::string searchPage()
{
    return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Buscador local</title>") +
           ColouredStyle +
           "</head><body><h1>Buscador local</h1><form action=\"/search\" method=\"get\">"
           "<p><input type=\"text\" name=\"q\" size=\"30\"> <input type=\"submit\" value=\"Buscar\"></p></form>"
           "<p>Todo lo que busque aparece aqu&iacute;.</p></body></html>";
}

std::string resultHead()
{
    return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Resultados</title>") + ColouredStyle +
           "</head><body><h1>Resultados</h1><p>Buscando&hellip;</p>";
}

// The pixels of area in image that are not colour, as "(x,y)=#rrggbb" (the first few).
std::string pixelsNot(const QImage& image, const QRect& area, const QColor& colour)
{
    std::string found;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.rgb() == colour.rgb()) continue;
            if (++count <= 5) {
                found += "(" + std::to_string(x) + "," + std::to_string(y) + ")=" + c.name().toStdString() + " ";
            }
        }
    }
    if (count > 5) found += "and " + std::to_string(count - 5) + " more";
    return found;
}

int lightness(const QColor& c) { return c.red() + c.green() + c.blue(); }

class LoadingPanelEndToEndTest : public WindowOnEngine {
protected:
    void SetUp() override
    {
        WindowOnEngine::SetUp();
        server.addPage("/", searchPage());
        server.addSlowPage("/search", resultHead(), 4s);
        createWindow();
    }

    // The part of pLoading, in window coordinates, between its bevel and its caption.
    QRect besideTheCaption() const
    {
        const demo::PanelWidget& panel = *window->pLoading;
        const int captionWidth = QFontMetrics(panel.font()).horizontalAdvance(panel.caption());
        const int captionLeft = panel.x() + (panel.width() - captionWidth) / 2;
        return QRect(QPoint(panel.x() + 2, panel.y() + 2), QPoint(captionLeft - 4, panel.y() + panel.height() - 3));
    }
};

TEST_F(LoadingPanelEndToEndTest, TheLoadingPanelCoversThePageInTheWindowsLightBlue)
{
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return window->bSearch->isEnabled(); }, 60s)) << "start page never completed";

    // Where the panel will show: the page must be drawn there first, or a light blue
    // found there later would prove nothing.
    window->pLoading->move((window->width() / 2) - (window->pLoading->width() / 2),
                           (window->height() / 2) - (window->pLoading->height() / 2));
    const QRect inside = besideTheCaption();
    ASSERT_GE(inside.width(), 20) << "the caption leaves no room beside it";
    ASSERT_TRUE(inside.right() < window->wbWeb->width()) << "the sampled part is not over the browser";
    const QRect belowPanel(inside.left(), window->pLoading->geometry().bottom() + 20, inside.width(), 20);
    ASSERT_TRUE(PumpUntil([&] { return pixelsNot(window->grab().toImage(), inside, PageColour).empty(); }, 20s))
        << "the page is not drawn where the panel goes: " << pixelsNot(window->grab().toImage(), inside, PageColour);

    window->eSearch->setText(QStringLiteral("caf\u00e9 con leche"));
    QTest::mouseClick(window->bSearch, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !window->pLoading->isHidden() && !server.requestsFor("/search").empty(); }))
        << "the search never started";
    // The result page is held by the server; let what it has sent paint.
    Pump(500ms);
    ASSERT_FALSE(window->pLoading->isHidden());
    ASSERT_FALSE(window->docLoaded()) << "the held page completed early";
    const QImage image = window->grab().toImage();
    // docs/demo-window.png is this picture.
    saveArtifact(image, QStringLiteral("demo-window-loading.png"));

    EXPECT_EQ(pixelsNot(image, belowPanel, PageColour), "") << "the page is no longer drawn beside the panel";
    EXPECT_EQ(pixelsNot(image, inside, LightBlue), "") << "the page shows through the loading panel";

    // A raised bevel one pixel wide: lighter above, darker below, then the fill.
    const QRect panel = window->pLoading->geometry();
    const int x = inside.center().x();
    EXPECT_GT(lightness(image.pixelColor(x, panel.top())), lightness(LightBlue));
    EXPECT_LT(lightness(image.pixelColor(x, panel.bottom())), lightness(LightBlue));
    EXPECT_EQ(image.pixelColor(x, panel.top() + 1), LightBlue);
    EXPECT_EQ(image.pixelColor(x, panel.bottom() - 1), LightBlue);
    // The caption is drawn: its middle holds text pixels, not only the fill.
    const QRect caption(inside.right() + 8, panel.top() + 2, panel.width() - 2 * (inside.width() + 12),
                        panel.height() - 4);
    EXPECT_NE(pixelsNot(image, caption, LightBlue), "") << "no caption on the loading panel";

    // Panel1, beside the browser and below pLoading, is the same light blue with the
    // same bevel.
    const QRect side = window->Panel1->geometry();
    const int y = side.bottom() - 50;
    EXPECT_EQ(pixelsNot(image, QRect(side.left() + 1, y - 40, side.width() - 2, 80), LightBlue), "");
    EXPECT_GT(lightness(image.pixelColor(side.left(), y)), lightness(LightBlue));
    EXPECT_LT(lightness(image.pixelColor(side.right(), y)), lightness(LightBlue));
}

}  // namespace
}  // namespace navorin::test
