#pragma once

/// @file
/// The message-pump hook, by which the layers below the UI wait.

#include <navorin/Export.h>

#include <functional>

namespace classlib {

/// "Process the waiting messages once": the application installs the real pump;
/// code of the layers below calls it and never calls the UI toolkit itself.
using ProcessMessagesHook = std::function<void()>;

/// Installs hook (an empty one uninstalls) and returns the one it replaced.
NAVORIN_EXPORT ProcessMessagesHook SetProcessMessagesHook(ProcessMessagesHook hook);
/// Whether a pump is installed; without one, a wait that needs it fails at once.
NAVORIN_EXPORT bool HasProcessMessagesHook();
/// Processes the waiting messages once, if a hook is installed, and returns at once
/// when none are waiting.
NAVORIN_EXPORT void ProcessMessages();

}  // namespace classlib
