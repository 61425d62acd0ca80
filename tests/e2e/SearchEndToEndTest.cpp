/*
 * Drives the demo's window with a web engine behind it, against a local server, from the first
 * page to the result of a search. SetUp registers the pages and builds the window on the server's
 * root address, so the start page loads through the window itself. The test follows the window's
 * own signs of progress (the search button, the loading panel, docLoaded) and then reads the
 * server's list of requests to see what was sent. The window, the hook and the backend pointer
 * depend on each other, so TearDown releases them in a set order.
 */
#include "app/Application.h"
#include "app/PanelWidget.h"
#include "app/Unit1.h"
#include "browser/webengine/WebEngineBackend.h"
#include "classlib/Application.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using navorin::test::PumpUntil;
using navorin::test::TestServer;

// Both forms have a field named q, so a submit of the wrong one would still carry the text. It
// would arrive at /other, which the test expects to stay unvisited.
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
        // Qt's key codes for these letters equal their upper-case code points: ñ (U+00F1) is sent
        // as key U+00D1. The text argument keeps the typed case.
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

class SearchEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.addPage("/", SearchPage);
        // The result page stays loading for a while, so the loading panel can be seen.
        server.addSlowPage("/search", ResultHead, 600ms);
        auto engine = std::make_unique<browser::WebEngineBackend>(nullptr);
        // Taken before the move below empties engine; the hook and the test reach the backend
        // through it.
        backend = engine.get();
        previousHook = classlib::SetProcessMessagesHook([this] {
            demo::processMessagesOnce();
            backend->invalidateCaches();
        });
        window = std::make_unique<demo::TForm1>(
            std::move(engine), [this](const QString& address) { opened.push_back(address); },
            QString::fromStdString(server.url("/")).toStdU16String());
    }

    void TearDown() override
    {
        // The engine was handed to the window, so backend must not be used after this. The hook
        // that uses it is therefore replaced before events are pumped again.
        window.reset();
        classlib::SetProcessMessagesHook(std::move(previousHook));
        navorin::test::Pump(50ms);
    }

    void saveArtifact(const QString& name)
    {
        const QString dir = QStringLiteral(NAVORIN_E2E_ARTIFACT_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(window->grab().save(dir + QLatin1Char('/') + name)) << "cannot write " << name.toStdString();
    }

    TestServer server;
    browser::WebEngineBackend* backend = nullptr;
    classlib::ProcessMessagesHook previousHook;
    std::vector<QString> opened;
    std::unique_ptr<demo::TForm1> window;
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
    navorin::test::Pump(300ms);
    saveArtifact(QStringLiteral("demo-window.png"));

    QTest::mouseClick(window->bSearch, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !window->pLoading->isHidden(); }, 20s)) << "loading panel never showed";
    EXPECT_FALSE(window->bSearch->isEnabled());
    EXPECT_FALSE(window->eSearch->isEnabled());
    // Each half is rounded down before subtracting: 317 - 168 = 149 and 204 - 20 = 184. Halving
    // the difference instead would give 148 across.
    EXPECT_EQ(window->pLoading->pos(), QPoint(634 / 2 - 337 / 2, 409 / 2 - 41 / 2));

    ASSERT_TRUE(PumpUntil([&] { return window->docLoaded() && window->pLoading->isHidden(); }, 60s))
        << "result page never completed";
    EXPECT_TRUE(window->bSearch->isEnabled());
    EXPECT_TRUE(window->eSearch->isEnabled());

    const auto searches = server.requestsFor("/search");
    ASSERT_EQ(searches.size(), 1u);
    // toStdString gives UTF-8, so the accented letters must survive both the page script and the
    // form's encoding.
    EXPECT_EQ(searches[0].param("q"), text.toStdString());
    EXPECT_TRUE(server.requestsFor("/other").empty());
    EXPECT_EQ(backend->page()->url().path(), QStringLiteral("/search"));
    saveArtifact(QStringLiteral("demo-window-results.png"));
}

}  // namespace
