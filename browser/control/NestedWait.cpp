#include "browser/control/NestedWait.h"

#include <QAbstractEventDispatcher>

#include <algorithm>

namespace browser {

namespace {

// One count for every wait of the thread, whichever library it is in.
thread_local int tDepth = 0;

}  // namespace

NestedWait::NestedWait(std::chrono::milliseconds timeout) : timeout_(timeout), deadline_(timeout)
{
    timer_.setSingleShot(true);
    // A coarse timer may fire early; a time-out is a promise of at least that long.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &loop_, [this] { deadlinePassed(); });
}

NestedWait::~NestedWait() = default;

int NestedWait::depth() { return tDepth; }

void NestedWait::finish()
{
    finished_ = true;
    if (running_) loop_.quit();
}

void NestedWait::deadlinePassed()
{
    if (held_ && held_()) {
        deadline_.setRemainingTime(timeout_);
        timer_.start(timeout_);
        return;
    }
    loop_.quit();
}

NestedWait::End NestedWait::run()
{
    if (finished_) return End::Finished;
    if (tooDeep()) return End::TooDeep;
    if (deadline_.hasExpired()) return End::TimedOut;
    timer_.start(std::chrono::milliseconds(std::max<qint64>(deadline_.remainingTime(), 0)));
    ++tDepth;
    running_ = true;
    // Under the GLib event dispatcher, Qt's default on Linux, a loop entered from a
    // posted event (a queued call, a zero-time single shot) delivers none of the
    // events that were already queued behind that one: they belong to the pass
    // that is delivering it, and the loop looks at posted events again only once
    // something new is posted. The engine posts a single event for all the work it
    // has pending, and posts no other until that one is delivered, so a wait for a
    // page would sleep, with that event queued, until its own deadline. A wake-up
    // first has the loop deliver what is queued.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    loop_.exec(QEventLoop::ExcludeUserInputEvents);
    running_ = false;
    --tDepth;
    timer_.stop();
    return finished_ ? End::Finished : End::TimedOut;
}

}  // namespace browser
