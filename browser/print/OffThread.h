#pragma once

#include "browser/control/NestedWait.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace browser {

// How a piece of work off the thread ended: its value when it finished in time.
template <typename T>
struct OffThreadOutcome {
    NestedWait::End end = NestedWait::End::TimedOut;
    std::optional<T> value;
};

// Runs work on a thread of its own and waits for it, at most limit, in a nested
// wait: the window goes on painting and its timers run. No value when work took
// longer (it then ends on its own thread, with nothing of the caller's), or when
// waits were nested too deeply to start one (work then never runs). work must
// not touch Qt objects.
template <typename T>
OffThreadOutcome<T> runOffThread(std::function<T()> work, std::chrono::milliseconds limit)
{
    if (NestedWait::tooDeep()) return {NestedWait::End::TooDeep, std::nullopt};
    struct State {
        std::atomic<bool> done{false};
        std::optional<T> result;
    };
    auto state = std::make_shared<State>();
    NestedWait wait(limit);
    std::thread([state, work = std::move(work)] {
        state->result = work();
        state->done.store(true, std::memory_order_release);
    }).detach();

    // The thread touches nothing of this one: it is looked at here instead.
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(2));
    QObject::connect(&poll, &QTimer::timeout, wait.context(), [&] {
        if (state->done.load(std::memory_order_acquire)) wait.finish();
    });
    poll.start();
    (void)wait.run();
    if (!state->done.load(std::memory_order_acquire)) return {NestedWait::End::TimedOut, std::nullopt};
    return {NestedWait::End::Finished, std::move(state->result)};
}

}  // namespace browser
