#pragma once

#include <navorin/Export.h>

namespace browser {

// Prepares the process for the engine; call before the QApplication is created.
// Chromium's sandbox cannot run as root, so it is switched off then, and only then.
NAVORIN_EXPORT void PrepareWebEngineProcess();

}  // namespace browser
