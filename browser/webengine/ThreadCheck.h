#pragma once

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace browser {

#if defined(NAVORIN_CHECK_THREAD) && NAVORIN_CHECK_THREAD
inline constexpr bool kThreadChecked = true;
#else
inline constexpr bool kThreadChecked = false;
#endif

// The backend, and every object it hands out, answers on the thread that made it:
// the engine's page and Qt's widgets live there, and the bridge's caches and
// waits are unguarded. With NAVORIN_CHECK_THREAD a call from any other thread
// ends the program at once, naming the call, instead of racing; without it the
// check costs nothing.
class ThreadCheck {
public:
    void verify(const char* call) const
    {
        if constexpr (kThreadChecked) {
            if (std::this_thread::get_id() != owner_) fromOtherThread(call);
        }
    }

private:
    [[noreturn]] static void fromOtherThread(const char* call)
    {
        std::fprintf(stderr,
                     "navorin: %s was called from another thread; the browser control takes calls only on the "
                     "thread that made it.\n",
                     call);
        std::abort();
    }

    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace browser
