#include "browser/webengine/EventQueue.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <utility>

namespace browser {

namespace {

// How often acts held back by a dialog shown inside the engine look again.
constexpr auto kHeldPoll = std::chrono::milliseconds(10);
// The shortest timer: acts held back from an engine callback run on a timer, not
// in a zero-time single shot, which Qt makes a queued call. A handler that waits
// for a page runs an event loop inside whatever raised it, and under the GLib
// dispatcher a loop inside a queued call leaves the events queued behind that
// call undelivered, the engine's own pending work among them.
constexpr auto kHeldDelay = std::chrono::milliseconds(1);

}  // namespace

EventQueue::EventQueue(std::function<bool()> mayRunNow) : mayRunNow_(std::move(mayRunNow)) {}

void EventQueue::post(Act act) { acts_.push_back(std::move(act)); }

void EventQueue::postOrRun(Act act)
{
    if (acts_.empty()) {
        act();
    } else {
        acts_.push_back(std::move(act));
    }
}

void EventQueue::flush()
{
    if (acts_.empty()) return;
    if (mayRunNow_()) {
        run();
    } else {
        runSoon();
    }
}

void EventQueue::runSoon()
{
    if (runPosted_) return;
    runPosted_ = true;
    QTimer::singleShot(kHeldDelay, this, [this] {
        runPosted_ = false;
        run();
    });
}

void EventQueue::run()
{
    const QPointer<EventQueue> alive(this);
    while (!acts_.empty()) {
        if (!mayRunNow_()) {
            // Inside a dialog shown from the engine's callback: once it is closed.
            QTimer::singleShot(kHeldPoll, this, [this] { runSoon(); });
            return;
        }
        const Act act = std::move(acts_.front());
        acts_.pop_front();
        act();
        if (!alive) return;
    }
}

}  // namespace browser
