#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/window_on_engine/WindowOnEngine.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace navorin::test {
namespace {

const char SearchHead[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Buscador local</title></head><body><h1>Buscador local</h1>
<form action="/search" method="get"><input type="text" name="q"></form>)";

const char RecoverMessage[] = "The page's renderer process has ended; navigate again to recover.";

class RendererRecoveryEndToEndTest : public WindowOnEngine {
protected:
    void SetUp() override
    {
        WindowOnEngine::SetUp();
        // Held a moment, so the loading panel of each load can be seen.
        server.addSlowPage("/", SearchHead, 400ms);
        server.addPage("/search", "<!DOCTYPE html><html><body><p>Resultados</p></body></html>");
        createWindow();
    }

    // Ends the renderer of the window's own page, and only that one.
    [[nodiscard]] bool killRenderer()
    {
        const qint64 pid = PageOf(*backend)->renderProcessPid();
        if (pid <= 0 || pid == ::getpid()) return false;
        return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
    }

    // Each renderer's end as the page reports it.
    int ends = 0;
    void countEnds()
    {
        QObject::connect(PageOf(*backend), &QWebEnginePage::renderProcessTerminated, window.get(), [this] { ++ends; });
    }

    [[nodiscard]] bool startPageShown()
    {
        window->show();
        return PumpUntil([&] { return window->bSearch->isEnabled() && window->docLoaded(); }, 60s);
    }
};

TEST_F(RendererRecoveryEndToEndTest, AKilledPageIsLoadedAgainAndServesTheSearch)
{
    ASSERT_TRUE(startPageShown()) << "start page never completed";
    countEnds();
    // A search made before the page is back is answered with the error box.
    bool searchEnabledMeanwhile = false;
    QObject::connect(PageOf(*backend), &QWebEnginePage::renderProcessTerminated, window.get(), [&] {
        searchEnabledMeanwhile = window->bSearch->isEnabled();
        window->bSearch->click();
    });

    ASSERT_TRUE(killRenderer());
    ASSERT_TRUE(PumpUntil([&] { return ends == 1 && server.requestsFor("/").size() == 2; }, 30s))
        << "the page was not loaded again";
    EXPECT_FALSE(window->pLoading->isHidden()) << "no loading panel while the page loads again";
    EXPECT_FALSE(window->bSearch->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return window->docLoaded() && window->pLoading->isHidden(); }, 60s))
        << "the page loaded again never completed";
    EXPECT_TRUE(searchEnabledMeanwhile);
    EXPECT_EQ(takeErrorBoxes(), std::vector<QString>{QString::fromLatin1(RecoverMessage)});

    // The page is back: the search works on it.
    window->eSearch->setText(QStringLiteral("de nuevo"));
    QTest::mouseClick(window->bSearch, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !server.requestsFor("/search").empty() && window->docLoaded(); }, 30s))
        << "the search on the recovered page never arrived";
    EXPECT_EQ(server.requestsFor("/search")[0].param("q"), "de nuevo");
    EXPECT_EQ(ends, 1);
}

TEST_F(RendererRecoveryEndToEndTest, APageWhoseRendererEndsAgainIsLeftAsItIs)
{
    ASSERT_TRUE(startPageShown()) << "start page never completed";
    countEnds();
    ASSERT_TRUE(killRenderer());
    ASSERT_TRUE(PumpUntil([&] { return server.requestsFor("/").size() == 2 && window->docLoaded(); }, 60s))
        << "the page was not loaded again";
    // A process with the same pid must not be taken for the new renderer.
    ASSERT_TRUE(PumpUntil([&] { return PageOf(*backend)->renderProcessPid() > 0; }, 10s));

    ASSERT_TRUE(killRenderer());
    ASSERT_TRUE(PumpUntil([&] { return ends == 2; }, 30s)) << "the second end was never reported";
    // Time enough for a load the window would start from the event loop.
    Pump(1500ms);
    EXPECT_EQ(server.requestsFor("/").size(), 2u);
    EXPECT_TRUE(window->pLoading->isHidden());
    ASSERT_TRUE(window->bSearch->isEnabled());

    window->eSearch->setText(QStringLiteral("nada"));
    QTest::mouseClick(window->bSearch, Qt::LeftButton);
    EXPECT_EQ(takeErrorBoxes(), std::vector<QString>{QString::fromLatin1(RecoverMessage)});
    EXPECT_TRUE(server.requestsFor("/search").empty());
}

TEST_F(RendererRecoveryEndToEndTest, TheStartPageLoadingWhenItsRendererEndsIsLoadedAgain)
{
    countEnds();
    // Kills the renderer once the start page has reached it, inside the start-page wait.
    bool killed = false;
    QTimer killer;
    killer.setInterval(10);
    QObject::connect(&killer, &QTimer::timeout, window.get(), [&] {
        if (killed || !window->curDispatch() || window->docLoaded()) return;
        killed = killRenderer();
    });
    killer.start();
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return killed && ends == 1 && server.requestsFor("/").size() == 2; }, 60s))
        << "killed " << killed << ", ends " << ends << ", loads " << server.requestsFor("/").size();
    killer.stop();
    ASSERT_TRUE(PumpUntil([&] { return window->docLoaded() && window->pLoading->isHidden(); }, 60s))
        << "the start page loaded again never completed";
    EXPECT_TRUE(window->bSearch->isEnabled());
    EXPECT_EQ(PageOf(*backend)->url(), QUrl(QString::fromStdString(server.url("/"))));
    EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace navorin::test
