/*
 * Runs one search through the demo window on the real web engine, against pages served by the
 * local test server. The fixture registers a start page and a delayed result page, then creates
 * the window. The test types a query, clicks the button, and follows the window from idle to
 * loading and back to idle. Last, it compares what the server received with what was typed.
 */
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/window_on_engine/WindowOnEngine.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace navorin::test {
namespace {

using namespace std::chrono_literals;

// Both forms have a field named q, so filling the wrong one would show up as a request to /other.
const char SearchPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Buscador local</title></head>
<body><h1>Buscador local</h1>
<form action="/search" method="get"><input type="text" name="q"><input type="submit" value="Buscar"></form>
<form action="/other" method="get"><input type="text" name="q"></form>
</body></html>)";

const char ResultHead[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Resultados</title></head><body><p>Resultados de la b&uacute;squeda</p>)";

// Types text key by key, as a user would; testlib's keyClicks only knows ASCII.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // For these letters the Qt key code equals the upper-case code point: ñ (U+00F1) becomes
        // U+00D1, which is Qt::Key_Ntilde. The text argument still carries the character as typed,
        // so case is kept.
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

class SearchEndToEndTest : public WindowOnEngine {
protected:
    void SetUp() override
    {
        WindowOnEngine::SetUp();
        server.addPage("/", SearchPage);
        // The result page stays loading for a while, so the loading panel can be seen.
        server.addSlowPage("/search", ResultHead, 600ms);
        createWindow();
    }

    // This overload hides the inherited one of the same name, so the call must be qualified to
    // reach it.
    void saveArtifact(const QString& name) { WindowOnEngine::saveArtifact(window->grab().toImage(), name); }
};

TEST_F(SearchEndToEndTest, TheSearchBoxTextReachesTheServerAsQAndTheResultPageLoads)
{
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return window->bSearch->isEnabled(); }, 60s)) << "start page never completed";
    EXPECT_TRUE(window->eSearch->isEnabled());
    EXPECT_TRUE(window->pLoading->isHidden());
    EXPECT_TRUE(window->docLoaded());
    ASSERT_EQ(server.requestsFor("/").size(), 1u);

    const QString text = QStringLiteral("\u00f1and\u00fa caf\u00e9 \u00c1rbol");
    window->eSearch->setFocus();
    typeText(window->eSearch, text);
    ASSERT_EQ(window->eSearch->text(), text);
    // Let the page paint before the picture is taken.
    Pump(300ms);
    saveArtifact(QStringLiteral("demo-window.png"));

    QTest::mouseClick(window->bSearch, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !window->pLoading->isHidden(); }, 20s)) << "loading panel never showed";
    EXPECT_FALSE(window->bSearch->isEnabled());
    EXPECT_FALSE(window->eSearch->isEnabled());
    // Each half is an integer division: 317 - 168 = 149 across and 204 - 20 = 184 down.
    EXPECT_EQ(window->pLoading->pos(), QPoint(634 / 2 - 337 / 2, 409 / 2 - 41 / 2));

    ASSERT_TRUE(PumpUntil([&] { return window->docLoaded() && window->pLoading->isHidden(); }, 60s))
        << "result page never completed";
    EXPECT_TRUE(window->bSearch->isEnabled());
    EXPECT_TRUE(window->eSearch->isEnabled());

    const auto searches = server.requestsFor("/search");
    // Stops the test here unless exactly one search arrived, so the index below is valid.
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].param("q"), text.toStdString());
    EXPECT_TRUE(server.requestsFor("/other").empty());
    EXPECT_EQ(PageOf(*backend)->url().path(), QStringLiteral("/search"));
    saveArtifact(QStringLiteral("demo-window-results.png"));
}

}  // namespace
}  // namespace navorin::test
