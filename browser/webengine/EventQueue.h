#pragma once

#include <QObject>

#include <deque>
#include <functional>

namespace browser {

// The control's events, raised one after another in the order they were decided,
// and only where a handler may call into a page. Chromium answers no page while
// one of its own callbacks is on the stack, and most events are decided inside
// one: they wait here until it has returned.
//
// An act may run an event loop (a handler that waits for a page), and acts posted
// meanwhile run in there, in order. An act may destroy the queue's owner, and the
// queue with it: nothing runs after it then.
class EventQueue final : public QObject {
public:
    using Act = std::function<void()>;

    // mayRunNow says whether a handler may run on the stack as it stands.
    explicit EventQueue(std::function<bool()> mayRunNow);

    // Queues act behind those waiting.
    void post(Act act);
    // Runs act at once when none waits, else queues it behind them.
    void postOrRun(Act act);
    // Runs every waiting act, in order: now where a handler may run, else as soon
    // as it may.
    void flush();

    bool empty() const { return acts_.empty(); }

private:
    void runSoon();
    void run();

    std::function<bool()> mayRunNow_;
    std::deque<Act> acts_;
    bool runPosted_ = false;
};

}  // namespace browser
