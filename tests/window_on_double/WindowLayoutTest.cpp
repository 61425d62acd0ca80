/*
 * Checks the window's startup state, layout, fonts, colours and keyboard behaviour against fixed
 * values, with the fake browser in place of an engine. Each case starts from a window the fixture
 * has just built, still hidden and with no page requested. A case that needs the search controls
 * enabled must first show the window, which sets off the start-page load, or call
 * completeNavigation().
 */
#include "tests/window_on_double/WindowFixture.h"

#include <QFontInfo>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace navorin::test {
namespace {

using WindowLayoutTest = WindowFixture;

TEST_F(WindowLayoutTest, StartsWithTheSearchDisabledAndTheLoadingPanelShowing)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Clase TNavorin"));
    EXPECT_EQ(form->size(), QSize(634, 409));
    EXPECT_FALSE(form->eSearch->isEnabled());
    EXPECT_FALSE(form->bSearch->isEnabled());
    EXPECT_TRUE(form->eSearch->text().isEmpty());
    EXPECT_FALSE(form->pLoading->isHidden());
    EXPECT_EQ(form->pLoading->geometry(), QRect(152, 184, 337, 41));
    EXPECT_EQ(form->pLoading->caption(), QStringLiteral("CARGANDO P\u00c1GINA WEB......"));
    EXPECT_EQ(form->curDispatch(), nullptr);
    EXPECT_FALSE(form->docLoaded());
    // Construction alone requests no page, although the window has already been given its start
    // address.
    EXPECT_TRUE(browser->navigations.empty());
}

// Positions are relative to the parent, so eSearch at x 32 in Panel1 lies at x 464 in the window.
// The docked parts fill the window exactly: 432 + 202 = 634 across and 390 + 19 = 409 down.
TEST_F(WindowLayoutTest, ControlsSitWhereTheDesignPutsThem)
{
    const struct {
        const char* name;
        QWidget* control;
        QWidget* parent;
        QRect geometry;
    } cases[] = {
        {"Panel1", form->Panel1, form.get(), {432, 0, 202, 390}},
        {"wbWeb", form->wbWeb, form.get(), {0, 0, 432, 390}},
        {"StatusBar1", form->StatusBar1, form.get(), {0, 390, 634, 19}},
        {"eSearch", form->eSearch, form->Panel1, {32, 56, 121, 21}},
        {"bSearch", form->bSearch, form->Panel1, {32, 96, 75, 25}},
        {"pLoading", form->pLoading, form.get(), {152, 184, 337, 41}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(c.name)), c.control);
        EXPECT_EQ(c.control->parentWidget(), c.parent);
        EXPECT_EQ(c.control->geometry(), c.geometry);
    }
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Label1")), form->Label1);
    EXPECT_EQ(form->Label1->parentWidget(), form->Panel1);
    EXPECT_EQ(form->Label1->pos(), QPoint(32, 32));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("A buscar"));
    EXPECT_EQ(form->Label1->size(), form->Label1->sizeHint());
    EXPECT_EQ(form->bSearch->text(), QStringLiteral("Buscar"));
    EXPECT_EQ(form->Panel1->caption(), QStringLiteral(" "));
}

TEST_F(WindowLayoutTest, TheLoadingPanelIsTheTopmostChild)
{
    QWidget* topmost = nullptr;
    // Qt keeps child widgets in stacking order, the last one on top, so the last widget met is the
    // topmost. Children that are not widgets take no part in stacking and are skipped.
    for (QObject* child : form->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) topmost = w;
    }
    EXPECT_EQ(topmost, form->pLoading);
}

TEST_F(WindowLayoutTest, FontsAreEightPointTahomaOrTheNearestAtHand)
{
    for (QWidget* w : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->Panel1),
                       static_cast<QWidget*>(form->Label1), static_cast<QWidget*>(form->eSearch),
                       static_cast<QWidget*>(form->bSearch), static_cast<QWidget*>(form->pLoading)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // font() gives the family asked for, so this holds even where Tahoma is not installed.
        EXPECT_EQ(w->font().families().value(0), QStringLiteral("Tahoma"));
        // QFontInfo describes the font really matched. Eight points at 96 dpi are 8 * 96 / 72 =
        // 10.67 pixels, rounded to 11.
        EXPECT_EQ(QFontInfo(w->font()).pixelSize(), 11);
        EXPECT_EQ(w->font().bold(), w == form->pLoading);
        EXPECT_FALSE(w->font().italic());
    }
}

TEST_F(WindowLayoutTest, PanelsShowTheWindowsLightBlue)
{
    // grab() paints the window without it being on screen, and at a device pixel ratio of 1 window
    // coordinates index the image directly.
    const QImage image = form->grab().toImage();
    const QColor lightBlue(187, 219, 255);
    // Inside Panel1, away from its bevel and its controls, and inside pLoading.
    EXPECT_EQ(image.pixelColor(500, 300), lightBlue);
    EXPECT_EQ(image.pixelColor(160, 190), lightBlue);
}

TEST_F(WindowLayoutTest, TheStatusBarHasThePanelsOfTheDesign)
{
    demo::StatusBarWidget& bar = *form->StatusBar1;
    // A wrong count ends the case here, before the panels are read by index.
    ASSERT_EQ(bar.panelCount(), 3);
    EXPECT_EQ(bar.panel(0).text, QStringLiteral("Demo uso de TNavorin"));
    EXPECT_EQ(bar.panel(1).text, QString::fromStdU16String(std::u16string(demo::MakerAddress)));
    EXPECT_TRUE(bar.panel(2).text.contains(QStringLiteral("20")));
    EXPECT_EQ(bar.panel(0).style, demo::StatusPanel::Style::Text);
    EXPECT_EQ(bar.panel(1).style, demo::StatusPanel::Style::OwnerDraw);
    EXPECT_EQ(bar.panel(2).style, demo::StatusPanel::Style::Text);
    // 170 and 100 wide, each widened where the bar's font needs more for its text.
    const int first = std::max(170, bar.fittingWidth(bar.panel(0).text));
    const int second = std::max(100, bar.fittingWidth(bar.panel(1).text));
    EXPECT_EQ(bar.panelRect(0), QRect(0, 0, first, 19));
    EXPECT_EQ(bar.panelRect(1), QRect(first, 0, second, 19));
    // The last panel takes whatever the first two leave: with 170 and 100 it starts at 270 and is
    // 364 wide.
    EXPECT_EQ(bar.panelRect(2), QRect(first + second, 0, 634 - first - second, 19));
    EXPECT_TRUE(bar.isSizeGripEnabled());
}

TEST_F(WindowLayoutTest, DockedControlsFollowAResize)
{
    form->show();
    // Delivers the start-page load that showing the window has posted, so that it does not run in
    // the middle of the resizing.
    QCoreApplication::sendPostedEvents(form.get());
    const QRect loading = form->pLoading->geometry();
    // The last size is nearly the smallest that leaves the browser any room: 203 - 202 is 1 pixel
    // across, and 40 - 19 is 21 down.
    const QSize sizes[] = {{634, 409}, {900, 700}, {400, 300}, {203, 40}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        form->resize(size);
        ProcessPostedEvents();
        // If the window did not take the requested size, the expected rectangles below would be
        // worked out from the wrong numbers.
        ASSERT_EQ(form->size(), size);
        const int w = size.width();
        const int h = size.height();
        EXPECT_EQ(form->Panel1->geometry(), QRect(w - 202, 0, 202, h - 19));
        EXPECT_EQ(form->StatusBar1->geometry(), QRect(0, h - 19, w, 19));
        EXPECT_EQ(form->wbWeb->geometry(), QRect(0, 0, w - 202, h - 19));
        EXPECT_EQ(form->StatusBar1->panelRect(2).right(), w - 1);
        // The loading panel is not docked: it keeps its place and size even where the window has
        // become too small to show it.
        EXPECT_EQ(form->pLoading->geometry(), loading);
    }
}

TEST_F(WindowLayoutTest, TabOrderRunsThroughThePanelThenBrowserStatusBarAndLoadingPanel)
{
    const QList<QWidget*> members{form->Panel1, form->eSearch,    form->bSearch,
                                  form->wbWeb,  form->StatusBar1, form->pLoading};
    QList<QWidget*> chain;
    // The focus chain is a ring, so the walk ends on coming back to the window. Widgets outside
    // the list, such as Label1, are passed over, and only the relative order of the six counts.
    for (QWidget* w = form->nextInFocusChain(); w && w != form.get(); w = w->nextInFocusChain()) {
        if (members.contains(w)) chain.append(w);
    }
    EXPECT_EQ(chain, members);
}

TEST_F(WindowLayoutTest, TabMovesFromTheBoxToTheButtonOnceEnabled)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    // A widget gains keyboard focus only while its window is the active one, so the key press has
    // to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Tab skips disabled widgets, so the start page must have completed by now.
    ASSERT_TRUE(form->eSearch->isEnabled());
    form->eSearch->setFocus();
    QTest::keyClick(form->eSearch, Qt::Key_Tab);
    EXPECT_TRUE(form->bSearch->hasFocus());
}

TEST_F(WindowLayoutTest, EnterInTheSearchBoxDoesNotPressTheButton)
{
    completeNavigation();
    ASSERT_TRUE(form->bSearch->isEnabled());
    // Either property could let Enter in another widget press the button if the window were a
    // dialog.
    EXPECT_FALSE(form->bSearch->isDefault());
    EXPECT_FALSE(form->bSearch->autoDefault());
    QSignalSpy clicks(form->bSearch, &QPushButton::clicked);
    // Return is the main key and Enter the one on the keypad; Qt reports them as different keys.
    QTest::keyClick(form->eSearch, Qt::Key_Return);
    QTest::keyClick(form->eSearch, Qt::Key_Enter);
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(WindowLayoutTest, TheWindowIsCentredOnTheScreen)
{
    const QRect screen = form->screen()->availableGeometry();
    // Centres are whole pixels: a width of 634 starting at 0 has its centre at 316, not 316.5. The
    // limit leaves room for such rounding on both axes together.
    const QPoint offset = form->geometry().center() - screen.center();
    EXPECT_LE(offset.manhattanLength(), 2);
}

}  // namespace
}  // namespace navorin::test
