/*
 * Drives the window through page loads on a fake browser and checks the panel, the search controls
 * and the awaited frame it keeps. Most tests send navigation events straight to the window's event
 * sink through fire(), so each step has taken effect when the call returns. The later tests show
 * the window instead: showing posts the start page load, and the window then waits in a nested
 * event loop until the document is complete, the window closes or the program quits. Whatever must
 * happen during that wait is therefore set on a timer or in OnNavigate beforehand.
 */
#include "tests/window_on_double/WindowFixture.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <sstream>

namespace navorin::test {
namespace {

class PageLoadTest : public WindowFixture {
protected:
    // Gives a borrowed pointer. A name it does not know, "null" included, gives nullptr, so a
    // misspelt frame in an event list turns into an event without a target.
    com::IDispatch* frame(const std::string& name)
    {
        if (name == "top") return browser->Self();
        if (name == "f1") return f1.get();
        if (name == "f2") return f2.get();
        return nullptr;
    }

    // The reverse of frame(), for readable failures: "none" is a null pointer and "?" is a pointer
    // to something other than the three frames.
    std::string nameOf(com::IDispatch* p)
    {
        for (const char* n : {"top", "f1", "f2"}) {
            if (frame(n) == p) return n;
        }
        return p ? "?" : "none";
    }

    // Fires "B:top N:f1 D:f1 ...": BeforeNavigate2, NavigateComplete2 and
    // DocumentComplete for the named frames ("null" is an empty reference).
    void fire(const std::string& events)
    {
        std::istringstream in(events);
        std::string token;
        while (in >> token) {
            // The frame name starts after the colon: "N:f1" gives kind 'N' and name "f1". A kind
            // other than B or N is sent as DocumentComplete.
            const char kind = token.at(0);
            com::IDispatch* target = frame(token.substr(2));
            auto* sink = browser->Sink();
            // A failed assertion here leaves fire() only; the calling test goes on.
            ASSERT_NE(sink, nullptr);
            com::VARIANT url = com::VARIANT::Str(u"http://page.test/");
            if (kind == 'B') {
                com::VARIANT flags, targetFrame, postData, headers;
                com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
                sink->BeforeNavigate2(target, &url, &flags, &targetFrame, &postData, &headers, &cancel);
                EXPECT_EQ(cancel, com::VARIANT_FALSE);
            } else if (kind == 'N') {
                sink->NavigateComplete2(target, &url);
            } else {
                sink->DocumentComplete(target, &url);
            }
        }
    }

    com::ComPtr<FakeFrame> f1 = FakeFrame::Make("f1");
    com::ComPtr<FakeFrame> f2 = FakeFrame::Make("f2");
};

TEST_F(PageLoadTest, EventsMoveThroughTheStatesOfTheTable)
{
    // Each row lists the state after its last event. In "B:top N:f1 N:top" the first N names f1,
    // so the N for top changes nothing and f1 is still awaited. D:f1 would then complete the load,
    // while D:top would not. "D:null" with no frame awaited must not count as a match of null with
    // null.
    const struct {
        const char* events;
        const char* curDispatch;
        bool docLoaded;
        bool loadingVisible;
        bool searchEnabled;
    } cases[] = {
        {"", "none", false, true, false},
        {"D:top", "none", false, true, false},
        {"D:null", "none", false, true, false},
        {"N:top", "top", false, true, false},
        {"B:top", "none", false, true, false},
        {"B:top N:top", "top", false, true, false},
        {"B:top N:top D:top", "none", true, false, true},
        {"B:top N:f1 N:top", "f1", false, true, false},
        {"B:top N:top D:f1", "top", false, true, false},
        {"B:top N:f1 D:top", "f1", false, true, false},
        {"B:top N:f1 D:f1", "none", true, false, true},
        {"B:top N:top B:f1", "none", false, true, false},
        // Frames: each BeforeNavigate2 clears the awaited frame; the first
        // NavigateComplete2 after the latest one names it.
        {"B:top B:f1 N:f1 N:top D:f1 D:top", "none", true, false, true},
        {"B:top N:top B:f1 B:f2 N:f2 N:f1 D:top D:f1", "f2", false, true, false},
        {"B:top N:top B:f1 B:f2 N:f2 N:f1 D:top D:f1 D:f2", "none", true, false, true},
        // After completion: a frame navigation shows the panel again until done.
        {"B:top N:top D:top B:f1", "none", false, true, false},
        {"B:top N:top D:top B:f1 N:f1", "f1", false, true, false},
        {"B:top N:top D:top B:f1 N:f1 D:f1", "none", true, false, true},
        // After completion a NavigateComplete2 is remembered but changes nothing seen.
        {"B:top N:top D:top N:f2", "f2", true, false, true},
        {"B:top N:top D:top N:f2 D:f2", "none", true, false, true},
        {"B:top N:top D:top D:top", "none", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        // The rows start from a window that has loaded nothing, so the state of the row before
        // must not carry over.
        build();
        fire(c.events);
        EXPECT_EQ(nameOf(form->curDispatch()), c.curDispatch);
        EXPECT_EQ(form->docLoaded(), c.docLoaded);
        EXPECT_EQ(!form->pLoading->isHidden(), c.loadingVisible);
        EXPECT_EQ(form->eSearch->isEnabled(), c.searchEnabled);
        EXPECT_EQ(form->bSearch->isEnabled(), c.searchEnabled);
    }
}

TEST_F(PageLoadTest, TheAwaitedFrameIsHeldByOneReferenceWhileAwaited)
{
    // The fixture holds a reference of its own, so only the difference counts. A second N for the
    // same frame adds none, and the reference goes on the next BeforeNavigate2, on the matching
    // DocumentComplete, or with the window.
    const com::ULONG before = f1->References();
    fire("B:top N:f1");
    EXPECT_EQ(f1->References(), before + 1);
    fire("N:f1");
    EXPECT_EQ(f1->References(), before + 1);
    fire("B:f1");
    EXPECT_EQ(f1->References(), before);
    fire("N:f1 D:f1");
    EXPECT_EQ(f1->References(), before);
    fire("N:f1");
    form.reset();
    EXPECT_EQ(f1->References(), before);
}

TEST_F(PageLoadTest, BeforeNavigate2CentresTheLoadingPanelInTheWholeClientArea)
{
    // The two halves are rounded down separately: for width 634, 634/2 - 337/2 = 317 - 168 = 149,
    // whereas (634 - 337)/2 would give 148. A client area smaller than the panel gives a negative
    // position: 300/2 - 168 = -18.
    const struct {
        QSize client;
        QPoint topLeft;
    } cases[] = {
        {{634, 409}, {149, 184}}, {{634, 410}, {149, 185}}, {{635, 411}, {149, 185}},
        {{300, 409}, {-18, 184}}, {{300, 30}, {-18, -5}},   {{1000, 800}, {332, 380}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.client.width()).arg(c.client.height()).toStdString());
        form->resize(c.client);
        fire("B:top N:top D:top");
        // The load above has already centred the panel. Moving it away shows that the next
        // BeforeNavigate2 places it again.
        form->pLoading->move(0, 0);
        fire("B:f1");
        EXPECT_EQ(form->pLoading->pos(), c.topLeft);
        EXPECT_EQ(form->pLoading->size(), QSize(337, 41));
    }
}

TEST_F(PageLoadTest, AResizeLeavesTheLoadingPanelWhereItIsUntilTheNextNavigation)
{
    fire("B:top");
    ASSERT_EQ(form->pLoading->pos(), QPoint(149, 184));
    form->resize(900, 600);
    EXPECT_EQ(form->pLoading->pos(), QPoint(149, 184));
    fire("B:top");
    EXPECT_EQ(form->pLoading->pos(), QPoint(450 - 168, 300 - 20));
}

TEST_F(PageLoadTest, BeforeNavigate2ProcessesWaitingEventsAfterItsChanges)
{
    fire("B:top N:top D:top");
    bool ran = false;
    bool panelShownWhenRan = false;
    bool searchDisabledWhenRan = false;
    // Queued, so it runs only when events are processed. No event loop runs between here and the
    // checks, so the BeforeNavigate2 call itself has to deliver it, after the panel and the search
    // controls have changed.
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            ran = true;
            panelShownWhenRan = !form->pLoading->isHidden();
            searchDisabledWhenRan = !form->eSearch->isEnabled() && !form->bSearch->isEnabled();
        },
        Qt::QueuedConnection);
    fire("B:top");
    EXPECT_TRUE(ran);
    EXPECT_TRUE(panelShownWhenRan);
    EXPECT_TRUE(searchDisabledWhenRan);
}

TEST_F(PageLoadTest, ShowingPostsTheStartPageLoadRatherThanRunningIt)
{
    form->show();
    EXPECT_TRUE(browser->navigations.empty());
    // Delivers only what was posted to the form, which here starts the load.
    QCoreApplication::sendPostedEvents(form.get());
    ASSERT_EQ(browser->navigations.size(), 1u);
    EXPECT_EQ(browser->navigations[0].url, StartAddress);
    EXPECT_EQ(browser->navigations[0].optionalKinds,
              (std::vector<std::string>{"MISSING", "MISSING", "MISSING", "MISSING"}));
    EXPECT_TRUE(form->docLoaded());
    EXPECT_TRUE(form->bSearch->isEnabled());
}

TEST_F(PageLoadTest, AWindowShownAgainAfterAClosedWaitWaitsAgain)
{
    browser->OnNavigate = [this](const std::u16string& url) { browser->FireBeforeNavigate2(url); };
    form->show();
    // Set before the load is delivered, because the next line does not return until the wait is
    // over. Only BeforeNavigate2 is reported, so the close is what ends it.
    QTimer::singleShot(20, form.get(), [this] { form->close(); });
    QCoreApplication::sendPostedEvents(form.get());
    ASSERT_FALSE(form->docLoaded());

    // This time the load completes 10 ms after Navigate. A wait that still took the earlier close
    // as its end would return before that, with docLoaded() false.
    browser->OnNavigate = [this](const std::u16string& url) {
        QTimer::singleShot(10, form.get(), [this, url] { browser->FireNavigation(url); });
    };
    form->show();
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(browser->navigations.size(), 2u);
    EXPECT_TRUE(form->docLoaded());
}

TEST_F(PageLoadTest, TheStartPageWaitProcessesEventsUntilTheDocumentIsComplete)
{
    // The control reports the load later, from the event loop, as the real one does.
    browser->OnNavigate = [this](const std::u16string& url) {
        QTimer::singleShot(0, form.get(), [this, url] { browser->FireBeforeNavigate2(url); });
        QTimer::singleShot(20, form.get(), [this, url] { browser->FireNavigateComplete2(url); });
        // A DocumentComplete for f1 while the top frame is awaited must not end the wait; the one
        // at 60 ms does.
        QTimer::singleShot(40, form.get(), [this, url] { browser->FireDocumentComplete(url, f1.get()); });
        QTimer::singleShot(60, form.get(), [this, url] { browser->FireDocumentComplete(url); });
    };
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, form.get(), [&] { ++ticks; });
    ticker.start(5);

    QEvent message(demo::WM_LOADSTARTPAGE);
    QElapsedTimer clock;
    clock.start();
    // Sent rather than posted: the call returns when the handler, and with it the wait, is done.
    QCoreApplication::sendEvent(form.get(), &message);

    EXPECT_GE(clock.elapsed(), 60);
    // At 5 ms a tick, about twelve fit into 60 ms. Asking for more than three leaves room for a
    // slow machine.
    EXPECT_GT(ticks, 3);
    EXPECT_TRUE(form->docLoaded());
    EXPECT_TRUE(form->pLoading->isHidden());
    EXPECT_TRUE(form->eSearch->isEnabled());
    EXPECT_TRUE(form->bSearch->isEnabled());
}

TEST_F(PageLoadTest, ARefusedStartPageIsReportedAndTheWaitIsNotEntered)
{
    // With no events coming, a wait entered after the refusal would have nothing to complete it.
    browser->OnNavigate = nullptr;
    Fault refused;
    refused.description = u"Navegaci\u00f3n rechazada";
    browser->FailOn("Navigate", refused);
    form->show();
    QCoreApplication::sendPostedEvents(form.get());
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    // The full stop is not in the fault's description; it is added to the message shown.
    EXPECT_EQ(RecordedBoxes()[0].text, QStringLiteral("Navegaci\u00f3n rechazada."));
    EXPECT_FALSE(form->bSearch->isEnabled());
    EXPECT_FALSE(form->docLoaded());
}

// The start page never completes here; ending the program must end the wait.
TEST_F(PageLoadTest, ClosingTheWindowDuringTheWaitEndsTheProgram)
{
    browser->OnNavigate = [this](const std::u16string& url) { browser->FireBeforeNavigate2(url); };
    form->show();
    bool waiting = false;
    QTimer::singleShot(50, form.get(), [&] {
        // Records that the close came in the middle of the load, since exec() would also return
        // for a window closed before or after it.
        waiting = browser->navigations.size() == 1 && !form->docLoaded();
        form->close();
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(PageLoadTest, QuittingDuringTheWaitEndsTheProgram)
{
    browser->OnNavigate = [this](const std::u16string& url) { browser->FireBeforeNavigate2(url); };
    form->show();
    // The quit arrives inside the nested wait, which has to end as well before exec() can return.
    QTimer::singleShot(50, form.get(), [] { QCoreApplication::quit(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(browser->navigations.size(), 1u);
    EXPECT_FALSE(form->docLoaded());
}

}  // namespace
}  // namespace navorin::test
