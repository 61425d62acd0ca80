// The one nested wait: how it ends, what it holds back and what it lets run.
#include "browser/control/NestedWait.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if __has_include(<qpa/qwindowsysteminterface.h>)
#include <qpa/qwindowsysteminterface.h>
#endif

#include <chrono>
#include <functional>
#include <vector>

namespace navorin::test {
namespace {

using browser::NestedWait;
using End = NestedWait::End;
using namespace std::chrono_literals;

std::chrono::milliseconds Elapsed(const QElapsedTimer& clock) { return std::chrono::milliseconds(clock.elapsed()); }

TEST(NestedWait, EndsByItsConditionOrByItsDeadline)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds timeout;
        // What the caller does once the wait is made, before it runs.
        std::function<void(NestedWait&)> start;
        End end;
        // The least time the wait must have taken.
        std::chrono::milliseconds atLeast;
    };
    const Case cases[] = {
        {"a condition that never comes", 60ms, [](NestedWait&) {}, End::TimedOut, 60ms},
        {"a condition that comes on a timer", 10s,
         [](NestedWait& wait) { QTimer::singleShot(30ms, wait.context(), [&wait] { wait.finish(); }); }, End::Finished,
         30ms},
        {"a condition met before the wait runs", 10s, [](NestedWait& wait) { wait.finish(); }, End::Finished, 0ms},
        {"a deadline already passed", 0ms, [](NestedWait&) {}, End::TimedOut, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        NestedWait wait(c.timeout);
        c.start(wait);
        EXPECT_EQ(wait.run(), c.end);
        EXPECT_GE(Elapsed(clock), c.atLeast);
        EXPECT_EQ(wait.finished(), c.end == End::Finished);
        EXPECT_EQ(NestedWait::depth(), 0);
    }
}

TEST(NestedWait, AFinishedWaitStaysFinishedWithoutWaitingAgain)
{
    NestedWait wait(10s);
    QTimer::singleShot(0, wait.context(), [&wait] { wait.finish(); });
    ASSERT_EQ(wait.run(), End::Finished);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(wait.run(), End::Finished);
    EXPECT_LT(Elapsed(clock), 5s) << "a finished wait waited again";
}

TEST(NestedWait, AHeldDeadlineStartsAgainUntilTheHoldEnds)
{
    // Held the first two times the deadline passes: it ends at the third.
    int asked = 0;
    QElapsedTimer clock;
    clock.start();
    NestedWait wait(40ms);
    wait.holdWhile([&asked] { return ++asked < 3; });
    EXPECT_EQ(wait.run(), End::TimedOut);
    EXPECT_EQ(asked, 3);
    EXPECT_GE(Elapsed(clock), 120ms);
}

TEST(NestedWait, AHeldWaitStillEndsWhenItsConditionComes)
{
    NestedWait wait(20ms);
    wait.holdWhile([] { return true; });
    QTimer::singleShot(100ms, wait.context(), [&wait] { wait.finish(); });
    EXPECT_EQ(wait.run(), End::Finished);
}

// Starts a wait at each level from inside the one before, until levels are
// running or one is refused; records how each ended, innermost first, and the
// depth each saw from inside.
void Nest(int level, int levels, std::vector<End>& ends, std::vector<int>& depths)
{
    NestedWait wait(10s);
    QTimer::singleShot(0, wait.context(), [&, level] {
        depths.push_back(NestedWait::depth());
        if (level < levels) Nest(level + 1, levels, ends, depths);
        wait.finish();
    });
    ends.push_back(wait.run());
}

TEST(NestedWait, TheNinthWaitInsideEightIsRefusedAtOnce)
{
    std::vector<End> ends;
    std::vector<int> depths;
    QElapsedTimer clock;
    clock.start();
    Nest(1, 9, ends, depths);
    EXPECT_LT(Elapsed(clock), 5s) << "a wait ran out its deadline";
    std::vector<End> expected(9, End::Finished);
    expected.front() = End::TooDeep;
    EXPECT_EQ(ends, expected);
    // The refused one never ran: its timer came to nothing.
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(NestedWait::depth(), 0);
    // The cap is on waits inside one another, not on waits one after another.
    ends.clear();
    depths.clear();
    Nest(1, 8, ends, depths);
    EXPECT_EQ(ends, std::vector<End>(8, End::Finished));
    ProcessPostedEvents();
}

TEST(NestedWait, HoldsUserInputAndRunsTimersAndDeferredDeletes)
{
#if !__has_include(<qpa/qwindowsysteminterface.h>)
    GTEST_SKIP() << "queuing input as the window system does needs Qt's qpa headers (qt6-base-private-dev)";
#else
    QWidget widget;
    widget.resize(100, 100);
    widget.show();
    QWindow* window = widget.windowHandle();
    ASSERT_NE(window, nullptr);
    // What reached the window, and when.
    struct Input : QObject {
        int keys = 0;
        int clicks = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress) ++keys;
            if (event->type() == QEvent::MouseButtonPress) ++clicks;
            return false;
        }
    } input;
    window->installEventFilter(&input);

    auto* doomed = new QObject;
    const QPointer<QObject> watched(doomed);
    int keysDuringWait = -1;
    int clicksDuringWait = -1;
    bool deletedDuringWait = false;
    NestedWait wait(10s);
    QTimer::singleShot(0, wait.context(), [&] {
        // Queued as input from the window system is, not sent at once.
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QPointF(10, 10), window->mapToGlobal(QPointF(10, 10)), Qt::LeftButton, Qt::LeftButton,
            QEvent::MouseButtonPress);
        doomed->deleteLater();
    });
    QTimer::singleShot(100ms, wait.context(), [&] {
        keysDuringWait = input.keys;
        clicksDuringWait = input.clicks;
        deletedDuringWait = watched.isNull();
        wait.finish();
    });
    ASSERT_EQ(wait.run(), End::Finished) << "the timers did not run inside the wait";
    EXPECT_EQ(keysDuringWait, 0) << "a key was delivered inside the wait";
    EXPECT_EQ(clicksDuringWait, 0) << "a click was delivered inside the wait";
    EXPECT_TRUE(deletedDuringWait) << "a deferred delete waited for the wait to end";
    // Once the wait is over, the input held back is delivered.
    EXPECT_TRUE(PumpUntil([&] { return input.keys == 1 && input.clicks == 1; }, 5s))
        << input.keys << " keys, " << input.clicks << " clicks";
    if (!watched.isNull()) delete doomed;
#endif
}

}  // namespace
}  // namespace navorin::test
