#pragma once

#include "browser/control/NestedLoop.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace browser {

// Runs work on a thread of its own and waits for it, at most limit, in a local
// event loop: the window goes on painting and its timers run, user input waits as
// for every call that waits. Nothing when work took longer; it then ends on its
// own thread, with nothing of the caller's. work must not touch Qt objects.
template <typename T>
std::optional<T> runOffThread(std::function<T()> work, std::chrono::milliseconds limit)
{
    struct State {
        std::atomic<bool> done{false};
        std::optional<T> result;
    };
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)] {
        state->result = work();
        state->done.store(true, std::memory_order_release);
    }).detach();

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(2));
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (state->done.load(std::memory_order_acquire)) loop.quit();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    giveUp.start(limit);
    runNested(loop);
    if (!state->done.load(std::memory_order_acquire)) return std::nullopt;
    return std::move(state->result);
}

}  // namespace browser
