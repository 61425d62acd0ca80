#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QTestEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace navorin::test {

namespace {

int Milliseconds(std::chrono::milliseconds duration)
{
    return static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(duration.count(), 0, std::numeric_limits<int>::max()));
}

}  // namespace

// An event loop rather than QTest::qWaitFor: the engine's own work runs on this
// thread's events, and qWaitFor sleeps 10 ms between passes, which slows a page
// load enough for the control to take a starting renderer for a stuck one.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout, std::chrono::milliseconds recheck)
{
    if (done()) return true;
    QTestEventLoop loop;
    bool met = false;
    QTimer next;
    next.setSingleShot(true);
    // Started again only once done() has answered: done() may run the event loop
    // itself (a read from the page), and must not be entered twice.
    QObject::connect(&next, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met) {
            loop.exitLoop();
        } else {
            next.start(recheck);
        }
    });
    next.start(recheck);
    loop.enterLoopMSecs(Milliseconds(timeout));
    return met || done();
}

bool RunUntilCalled(const std::function<void(const std::function<void()>& ended)>& start,
                    std::chrono::milliseconds timeout)
{
    // Shared, so that a call after the wait finds it still there.
    struct State {
        bool called = false;
        QTestEventLoop* loop = nullptr;
    };
    auto state = std::make_shared<State>();
    start([state] {
        state->called = true;
        if (state->loop) state->loop->exitLoop();
    });
    if (!state->called) {
        QTestEventLoop loop;
        state->loop = &loop;
        loop.enterLoopMSecs(Milliseconds(timeout));
        state->loop = nullptr;
    }
    return state->called;
}

void Pump(std::chrono::milliseconds duration)
{
    QTestEventLoop loop;
    loop.enterLoopMSecs(Milliseconds(duration));
}

void ProcessPostedEvents()
{
    // From inside a queued call the events queued behind it wait otherwise (see
    // the demo's processMessagesOnce).
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace navorin::test
