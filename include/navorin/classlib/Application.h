#pragma once

#include <navorin/Export.h>

#include <functional>

namespace classlib {

// "Process the waiting messages once": the application installs the real pump;
// code of the layers below calls it and never calls the UI toolkit itself.
using ProcessMessagesHook = std::function<void()>;

// Installs hook (an empty one uninstalls) and returns the one it replaced.
NAVORIN_EXPORT ProcessMessagesHook SetProcessMessagesHook(ProcessMessagesHook hook);
NAVORIN_EXPORT bool HasProcessMessagesHook();
// Processes the waiting messages once, if a hook is installed, and returns at once
// when none are waiting.
NAVORIN_EXPORT void ProcessMessages();

}  // namespace classlib
