#include "tests/window_on_double/WindowFixture.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>

namespace navorin::test {
namespace {

class StatusBarTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        form->show();
        QCoreApplication::sendPostedEvents(form.get());
        ASSERT_EQ(form->StatusBar1->size(), QSize(634, 19));
    }

    void moveTo(int x, int y)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), form->StatusBar1->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form->StatusBar1, &move);
    }

    QString makerUrl() const
    {
        return QStringLiteral("http://") + QString::fromStdU16String(std::u16string(demo::MakerAddress));
    }

    static bool isBlue(QColor c) { return c.blue() > 200 && c.red() < 90 && c.green() < 90; }
};

TEST_F(StatusBarTest, PanelAtFindsThePanelWhoseRectangleHoldsThePoint)
{
    const struct {
        int x, y, panel;
    } cases[] = {
        {0, 0, 0},     {169, 10, 0}, {170, 10, 1},  {269, 10, 1}, {270, 10, 2},  {633, 18, 2},
        {634, 10, -1}, {-1, 10, -1}, {100, -1, -1}, {100, 18, 0}, {100, 19, -1}, {200, 19, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.x).arg(c.y).toStdString());
        EXPECT_EQ(demo::StatusBarPanelAt(*form->StatusBar1, c.x, c.y), c.panel);
    }
}

TEST_F(StatusBarTest, PanelAtOnABarWithoutPanelsFindsNone)
{
    demo::StatusBarWidget bar(form.get());
    bar.resize(300, 19);
    EXPECT_EQ(demo::StatusBarPanelAt(bar, 10, 10), -1);
    bar.setPanels({{QStringLiteral("only"), 10, demo::StatusPanel::Style::Text}});
    EXPECT_EQ(demo::StatusBarPanelAt(bar, 299, 10), 0);
}

TEST_F(StatusBarTest, ThePointerIsAHandOnlyOverTheAddressPanel)
{
    const struct {
        int x;
        bool hand;
    } moves[] = {{200, true},  {100, false}, {170, true}, {269, true},
                 {270, false}, {500, false}, {171, true}, {169, false}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.x);
        moveTo(m.x, 9);
        if (m.hand) {
            EXPECT_TRUE(form->StatusBar1->testAttribute(Qt::WA_SetCursor));
            EXPECT_EQ(form->StatusBar1->cursor().shape(), Qt::PointingHandCursor);
        } else {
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
        {Qt::LeftButton, 200, true},  {Qt::RightButton, 200, false}, {Qt::MiddleButton, 200, false},
        {Qt::LeftButton, 100, false}, {Qt::LeftButton, 400, false},  {Qt::LeftButton, 170, true},
        {Qt::LeftButton, 269, true},  {Qt::LeftButton, 270, false},  {Qt::RightButton, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("button %1 at %2").arg(int(c.button)).arg(c.x).toStdString());
        opened.clear();
        QTest::mouseClick(form->StatusBar1, c.button, Qt::NoModifier, QPoint(c.x, 9));
        EXPECT_EQ(opened, c.opens ? std::vector<QString>{makerUrl()} : std::vector<QString>{});
    }
}

TEST_F(StatusBarTest, OnlyTheReleasePointCounts)
{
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
    EXPECT_LE(left - panel1.left(), 2);
    EXPECT_LE(top - panel1.top(), 4);
    // The rest of the rectangle is the brush's button face.
    EXPECT_EQ(image.pixelColor(panel1.right() - 1, panel1.bottom() - 1),
              form->StatusBar1->palette().color(QPalette::Button));
}

TEST_F(StatusBarTest, TheAddressIsClippedToItsPanel)
{
    demo::StatusBarWidget bar(form.get());
    bar.resize(400, 19);
    bar.setPanels({{QStringLiteral("a"), 50, demo::StatusPanel::Style::Text},
                   {QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), 60, demo::StatusPanel::Style::OwnerDraw},
                   {QString(), 50, demo::StatusPanel::Style::Text}});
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

}  // namespace
}  // namespace navorin::test
