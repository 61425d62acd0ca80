#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace browser {

// The one way the product waits in a nested event loop: a call into the page,
// a wait for a document, a PDF being made, work on a thread of its own.
//
// - Every wait has a deadline, the caller's time-out, which starts when the wait
//   is made. A caller may hold it: while held() says so when it passes, it starts
//   again.
// - All the waits of a thread share one depth cap (kMaxDepth). A wait past it is
//   refused before it starts: past that depth something calls back into itself.
//   The control, the print room and the engine are built into one library, so
//   their waits count together; the class is that library's alone.
// - User input waits until the wait is over: a click or a key handled in here
//   could start another automation step in the middle of this one. Timers,
//   queued signals and deferred deletes still run, so the page keeps loading and
//   the control can be destroyed (its waits then end, and say so themselves).
//   Only what the window system delivers is held: an event a program posts
//   itself is delivered as ever.
//
// The caller starts what it waits for, calls finish() when it has come (from a
// callback, a signal, a timer; before run() too), and reads why the wait ended.
class NestedWait {
public:
    enum class End {
        Finished,  // finish() was called
        TimedOut,  // the deadline passed first
        TooDeep,   // refused: kMaxDepth waits were running already
    };

    // How many waits may run inside one another on a thread.
    static constexpr int kMaxDepth = 8;

    explicit NestedWait(std::chrono::milliseconds timeout);
    ~NestedWait();
    NestedWait(const NestedWait&) = delete;
    NestedWait& operator=(const NestedWait&) = delete;

    // The waits running now on this thread.
    static int depth();
    // A wait begun now would be refused: for a caller that must not even start
    // what it would wait for.
    static bool tooDeep() { return depth() >= kMaxDepth; }

    // While held() is true when the deadline passes, the deadline starts again
    // (e.g. while a person answers a page's dialog, which holds every answer).
    void holdWhile(std::function<bool()> held) { held_ = std::move(held); }

    // The caller's condition came: the wait ends, or run() returns at once.
    void finish();
    bool finished() const { return finished_; }

    // For connections that must end with the wait: a signal connected with this
    // as its context is cut when the wait is destroyed.
    QObject* context() { return &loop_; }

    // Waits until finish(), the deadline or a refusal; an expired deadline ends
    // it without waiting. Once ended, it stays so.
    End run();

private:
    void deadlinePassed();

    std::chrono::milliseconds timeout_;
    QDeadlineTimer deadline_;
    std::function<bool()> held_;
    bool finished_ = false;
    bool running_ = false;
    QEventLoop loop_;
    QTimer timer_;
};

}  // namespace browser
