#pragma once

// The one way tests and benchmarks wait on the event loop: every wait has a
// deadline. Qt Core and Qt Test only, so the window tests over the test double
// link it without the engine.

#include <chrono>
#include <functional>

namespace navorin::test {

using namespace std::chrono_literals;

// How long PumpUntil lets the event loop run before it looks at its condition again.
inline constexpr std::chrono::milliseconds kRecheck{5};

// Runs the event loop until done() holds or timeout passes; says which. done() is
// looked at every recheck: to time something, wait for its event instead, or pass
// 0 ms for a done() that is itself a round trip (it runs the loop while it waits),
// so that each look follows the one before with one pass of the loop between.
[[nodiscard]] bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s,
                             std::chrono::milliseconds recheck = kRecheck);
// Runs start, then the event loop until the function start was handed is called
// (by a callback, at any time, even after the wait is over) or timeout passes;
// says which. The wait ends the moment it is called, so it can be timed.
[[nodiscard]] bool RunUntilCalled(const std::function<void(const std::function<void()>& ended)>& start,
                                  std::chrono::milliseconds timeout);
// Runs the event loop for a while.
void Pump(std::chrono::milliseconds duration);
// Delivers what is already posted, in one pass of the event loop, and waits for
// nothing: for a test that asserts what a posted event did, or that it did nothing.
void ProcessPostedEvents();

}  // namespace navorin::test
