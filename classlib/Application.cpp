#include <navorin/classlib/Application.h>

#include <utility>

namespace classlib {

namespace {
// The one pump of the one UI thread; installed by the application at start.
ProcessMessagesHook& Hook()
{
    static ProcessMessagesHook hook;
    return hook;
}
}  // namespace

ProcessMessagesHook SetProcessMessagesHook(ProcessMessagesHook hook) { return std::exchange(Hook(), std::move(hook)); }

bool HasProcessMessagesHook() { return static_cast<bool>(Hook()); }

void ProcessMessages()
{
    // A copy, because the hook may install another one while it runs.
    const ProcessMessagesHook hook = Hook();
    if (hook) hook();
}

}  // namespace classlib
