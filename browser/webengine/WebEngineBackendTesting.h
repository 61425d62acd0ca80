#pragma once

// What tests and benchmarks reach inside a backend, beside its installed face.
// The header is the tree's own and is not installed; the functions are exported
// so that test programs linked to the shared library can call them.

#include <navorin/Export.h>

#include <cstdint>

class QWebEnginePage;

namespace browser {

class WebEngineBackend;

// The engine's page behind the control.
NAVORIN_EXPORT QWebEnginePage* PageOf(const WebEngineBackend& backend);
// Drops what is cached of the page now; it is dropped anyway whenever the
// program's event loop runs or the document is read afresh.
NAVORIN_EXPORT void InvalidateCaches(WebEngineBackend& backend);
// Round trips to the renderer so far.
NAVORIN_EXPORT std::uint64_t RoundTrips(const WebEngineBackend& backend);

}  // namespace browser
