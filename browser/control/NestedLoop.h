#pragma once

#include <QAbstractEventDispatcher>
#include <QEventLoop>

namespace browser {

// Runs loop inside whatever is being delivered now, user input held back (see
// the callers for why), until it is quit.
//
// Under the GLib event dispatcher, Qt's default on Linux, a loop entered from a
// posted event (a queued call, a zero-time single shot) delivers none of the
// events that were already queued behind that one: they belong to the pass
// that is delivering it, and the loop looks at posted events again only once
// something new is posted. The engine posts a single event for all the work it
// has pending, and posts no other until that one is delivered, so a wait for a
// page would sleep, with that event queued, until its own deadline. A wake-up
// first has the loop deliver what is queued.
inline void runNested(QEventLoop& loop)
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace browser
