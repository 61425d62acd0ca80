/*
 * Checks the status bar of the window: which panel lies under a point, the hand pointer and the
 * click that opens the maker's address, and how the address is painted. Pointer tests send mouse
 * events to the bar and read its cursor or the list of opened addresses. Painting tests grab the
 * bar into an image and search its pixels, by colour or by difference from the background. Some
 * use a separate bar whose OnDrawPanel calls the window's own drawing handler, so the same
 * painting runs with other texts and widths.
 */
#include "tests/window_on_double/WindowFixture.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

namespace navorin::test {
namespace {

class StatusBarTest : public WindowFixture {
protected:
    void SetUp() override
    {
        // The base class builds the form, so it has to run first. Showing it and delivering its
        // posted events finishes the start page load before a test begins.
        WindowFixture::SetUp();
        form->show();
        QCoreApplication::sendPostedEvents(form.get());
        // The tests use fixed points such as y 9 and x 633, which are right only for a bar of this
        // size.
        ASSERT_EQ(form->StatusBar1->size(), QSize(634, 19));
    }

    void moveTo(int x, int y)
    {
        // Sent straight to the bar with no button down; the real pointer stays where it is.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), form->StatusBar1->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form->StatusBar1, &move);
    }

    QString makerUrl() const
    {
        return QStringLiteral("http://") + QString::fromStdU16String(std::u16string(demo::MakerAddress));
    }

    // Where panel 1 ends: x 270 at the stated widths, further where the font
    // needed a wider panel.
    int addressEnd() const { return form->StatusBar1->panelRect(1).right() + 1; }
    int addressStart() const { return form->StatusBar1->panelRect(1).left(); }

    // Text smoothing mixes the blue with the background. A half mix of pure blue and a light grey
    // of 240 has red and green at 120 and is not counted, so only the solid parts of the letters
    // are.
    static bool isBlue(QColor c) { return c.blue() > 200 && c.red() < 90 && c.green() < 90; }
};

TEST_F(StatusBarTest, PanelAtFindsThePanelWhoseRectangleHoldsThePoint)
{
    const int start = addressStart();
    const int end = addressEnd();
    // A panel holds its left edge but not its end, so start belongs to panel 1 and end to panel 2.
    // The bar is 634 by 19, which makes 633 and 18 the last points inside.
    const struct {
        int x, y, panel;
    } cases[] = {
        {0, 0, 0},     {start - 1, 10, 0}, {start, 10, 1}, {end - 1, 10, 1}, {end, 10, 2},  {633, 18, 2},
        {634, 10, -1}, {-1, 10, -1},       {100, -1, -1},  {100, 18, 0},     {100, 19, -1}, {200, 19, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.x).arg(c.y).toStdString());
        EXPECT_EQ(demo::StatusBarPanelAt(*form->StatusBar1, c.x, c.y), c.panel);
    }
}

TEST_F(StatusBarTest, PanelAtOnABarWithoutPanelsFindsNone)
{
    // The parent does not delete this bar: it is destroyed at the end of the test, before the
    // form, and takes itself off the parent's list.
    demo::StatusBarWidget bar(form.get());
    bar.resize(300, 19);
    EXPECT_EQ(demo::StatusBarPanelAt(bar, 10, 10), -1);
    bar.setPanels({{QStringLiteral("only"), 10, demo::StatusPanel::Style::Text}});
    // The last panel reaches to the end of the bar whatever its stated width, here 10 in a bar of
    // 300.
    EXPECT_EQ(demo::StatusBarPanelAt(bar, 299, 10), 0);
}

TEST_F(StatusBarTest, ThePointerIsAHandOnlyOverTheAddressPanel)
{
    // The order matters, since each move starts from the cursor the one before left. The list goes
    // in and out of the panel several times, so both setting and clearing are seen.
    const struct {
        int x;
        bool hand;
    } moves[] = {{200, true},
                 {100, false},
                 {addressStart(), true},
                 {addressEnd() - 1, true},
                 {addressEnd(), false},
                 {500, false},
                 {171, true},
                 {169, false}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.x);
        moveTo(m.x, 9);
        if (m.hand) {
            EXPECT_TRUE(form->StatusBar1->testAttribute(Qt::WA_SetCursor));
            EXPECT_EQ(form->StatusBar1->cursor().shape(), Qt::PointingHandCursor);
        } else {
            // Outside the panel the bar's own cursor has to be unset, not replaced by an arrow.
            // The shape below is then the one inherited from the parent.
            EXPECT_FALSE(form->StatusBar1->testAttribute(Qt::WA_SetCursor));
            EXPECT_EQ(form->StatusBar1->cursor().shape(), Qt::ArrowCursor);
        }
    }
}

TEST_F(StatusBarTest, ALeftClickOnTheAddressPanelOpensTheMakersSite)
{
    const struct {
        Qt::MouseButton button;
        int x;
        bool opens;
    } cases[] = {
        {Qt::LeftButton, 200, true},
        {Qt::RightButton, 200, false},
        {Qt::MiddleButton, 200, false},
        {Qt::LeftButton, 100, false},
        {Qt::LeftButton, 400, false},
        {Qt::LeftButton, 170, true},
        {Qt::LeftButton, addressEnd() - 1, true},
        {Qt::LeftButton, addressEnd(), false},
        {Qt::RightButton, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("button %1 at %2").arg(int(c.button)).arg(c.x).toStdString());
        // The list collects across clicks, so without this a row that opens nothing would see the
        // address of an earlier row.
        opened.clear();
        QTest::mouseClick(form->StatusBar1, c.button, Qt::NoModifier, QPoint(c.x, 9));
        EXPECT_EQ(opened, c.opens ? std::vector<QString>{makerUrl()} : std::vector<QString>{});
    }
}

TEST_F(StatusBarTest, OnlyTheReleasePointCounts)
{
    // The press lands in panel 0 and the release in panel 1, which opens the site. The reverse
    // drag below opens nothing.
    QTest::mousePress(form->StatusBar1, Qt::LeftButton, Qt::NoModifier, QPoint(50, 9));
    QTest::mouseRelease(form->StatusBar1, Qt::LeftButton, Qt::NoModifier, QPoint(220, 9));
    EXPECT_EQ(opened, std::vector<QString>{makerUrl()});
    opened.clear();
    QTest::mousePress(form->StatusBar1, Qt::LeftButton, Qt::NoModifier, QPoint(220, 9));
    QTest::mouseRelease(form->StatusBar1, Qt::LeftButton, Qt::NoModifier, QPoint(50, 9));
    EXPECT_TRUE(opened.empty());
}

TEST_F(StatusBarTest, EachClickOpensTheSiteAgain)
{
    for (int i = 0; i < 3; ++i) QTest::mouseClick(form->StatusBar1, Qt::LeftButton, Qt::NoModifier, QPoint(220, 9));
    EXPECT_EQ(opened, (std::vector<QString>{makerUrl(), makerUrl(), makerUrl()}));
}

TEST_F(StatusBarTest, TheAddressIsDrawnInBlueFromTheTopLeftOfItsPanel)
{
    const QImage image = form->StatusBar1->grab().toImage();
    const QRect panel1 = form->StatusBar1->panelRect(1);
    int blue = 0;
    // Starting past the last column and row lets the first blue pixel set both. If none is found,
    // the distance checks below fail.
    int left = image.width();
    int top = image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isBlue(image.pixelColor(x, y))) continue;
            EXPECT_TRUE(panel1.contains(x, y)) << x << "," << y;
            ++blue;
            left = std::min(left, x);
            top = std::min(top, y);
        }
    }
    EXPECT_GT(blue, 10);
    // The few pixels allowed are for the space a font leaves beside and above its letters.
    EXPECT_LE(left - panel1.left(), 2);
    EXPECT_LE(top - panel1.top(), 4);
    // The rest of the rectangle is the brush's button face.
    EXPECT_EQ(image.pixelColor(panel1.right() - 1, panel1.bottom() - 1),
              form->StatusBar1->palette().color(QPalette::Button));
}

TEST_F(StatusBarTest, TheAddressIsClippedToItsPanel)
{
    demo::StatusBarWidget bar(form.get());
    // Wide enough that text running past the panel's end at x 110 would still fall within the
    // image and be found.
    bar.resize(400, 19);
    bar.setPanels({{QStringLiteral("a"), 50, demo::StatusPanel::Style::Text},
                   {QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), 60, demo::StatusPanel::Style::OwnerDraw},
                   {QString(), 50, demo::StatusPanel::Style::Text}});
    // The bar only says where to draw; the clipping under test is that of the form's handler.
    bar.OnDrawPanel = [this](demo::StatusBarWidget* b, const demo::StatusPanel& p, const QRect& r) {
        form->StatusBar1DrawPanel(b, p, r);
    };
    const QImage image = bar.grab().toImage();
    int inside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isBlue(image.pixelColor(x, y))) continue;
            EXPECT_TRUE(x >= 50 && x < 110) << x;
            ++inside;
        }
    }
    EXPECT_GT(inside, 10);
}

// The columns and rows of rect in image whose pixels differ from the background.
struct Ink {
    // -1 means that no differing pixel was found; tests check for it before they compare
    // positions.
    int left = -1, right = -1, top = -1, bottom = -1;
};

Ink InkIn(const QImage& image, const QRect& rect, QColor background)
{
    Ink ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y) == background) continue;
            // Rows run downwards, so the first hit gives the top and the latest one the bottom.
            // The left edge needs a comparison, as a lower row may start further left.
            if (ink.left < 0 || x < ink.left) ink.left = x;
            ink.right = std::max(ink.right, x);
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
        }
    }
    return ink;
}

TEST_F(StatusBarTest, PlainAndOwnerDrawnTextShareOneBaseline)
{
    // The same text in both kinds of panel: the same rows of ink, or the
    // baselines differ.
    demo::StatusBarWidget bar(form.get());
    bar.setFont(form->StatusBar1->font());
    bar.resize(400, 19);
    bar.setSizeGripEnabled(false);
    // Has tall letters and letters with tails, so a shift of the baseline moves both the top and
    // the bottom row of ink.
    const QString text = QStringLiteral("Hxgy.org");
    // The empty third panel takes up the rest of the bar, which leaves the two compared panels at
    // equal widths.
    bar.setPanels({{text, 150, demo::StatusPanel::Style::Text},
                   {text, 150, demo::StatusPanel::Style::OwnerDraw},
                   {QString(), 50, demo::StatusPanel::Style::Text}});
    bar.OnDrawPanel = [this](demo::StatusBarWidget* b, const demo::StatusPanel& p, const QRect& r) {
        form->StatusBar1DrawPanel(b, p, r);
    };
    const QImage image = bar.grab().toImage();
    const QColor face = bar.palette().color(QPalette::Button);
    // Inside the dividers.
    const Ink plain = InkIn(image, bar.panelRect(0).adjusted(0, 0, -2, 0), face);
    const Ink drawn = InkIn(image, bar.panelRect(1).adjusted(0, 0, -2, 0), face);
    ASSERT_GE(plain.top, 0);
    ASSERT_GE(drawn.top, 0);
    EXPECT_EQ(drawn.top, plain.top);
    EXPECT_EQ(drawn.bottom, plain.bottom);
    // The panels start at different columns, so the widths of the ink are compared and not its
    // positions.
    EXPECT_EQ(drawn.right - drawn.left, plain.right - plain.left);
}

TEST_F(StatusBarTest, TheWholeAddressShowsAndThePanelsKeepTheirWidthsWhereTheyFit)
{
    const QString address = QString::fromStdU16String(std::u16string(demo::MakerAddress));
    const QFontMetrics metrics(form->StatusBar1->font());
    // The address drawn alone, unclipped, for its width in ink.
    QImage alone(metrics.horizontalAdvance(address) + 20, 30, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        // The painter must be gone before the image is read, hence the block around it.
        QPainter painter(&alone);
        painter.setFont(form->StatusBar1->font());
        painter.setPen(Qt::blue);
        // Starting at 10 in an image 20 wider than the text leaves a margin on both sides for
        // strokes that reach past the measured width.
        painter.drawText(QPoint(10, metrics.ascent() + 2), address);
    }
    const Ink whole = InkIn(alone, alone.rect(), Qt::white);

    const QImage image = form->StatusBar1->grab().toImage();
    const QRect panel1 = form->StatusBar1->panelRect(1);
    const Ink shown = InkIn(image, panel1.adjusted(0, 0, -2, 0), form->StatusBar1->palette().color(QPalette::Button));
    EXPECT_EQ(shown.right - shown.left, whole.right - whole.left) << "the address is cut";
    EXPECT_LT(shown.right, panel1.right() - 1);

    // 170 and 100 wide unless the font needs more.
    const int widths[] = {170, 100};
    for (int i = 0; i < 2; ++i) {
        const QString text = form->StatusBar1->panel(i).text;
        const int needed = form->StatusBar1->fittingWidth(text);
        // The stated width is a minimum: a text needing 120 leaves panel 0 at 170, one needing 185
        // widens it to 185.
        EXPECT_EQ(form->StatusBar1->panel(i).width, std::max(widths[i], needed)) << i;
        EXPECT_GE(form->StatusBar1->panelRect(i).width(), metrics.horizontalAdvance(text)) << i;
    }
}

}  // namespace
}  // namespace navorin::test
