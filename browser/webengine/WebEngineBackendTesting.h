#pragma once

// What tests and benchmarks reach inside a backend, beside its installed face.
// The header is the tree's own and is not installed, and the functions are not
// exported: the tests and benchmarks that call them have the engine built in.

#include <cstdint>

class QWebEnginePage;

namespace browser {

class WebEngineBackend;

// The engine's page behind the control.
QWebEnginePage* PageOf(const WebEngineBackend& backend);
// Drops what is cached of the page now; it is dropped anyway whenever the
// program's event loop runs or the document is read afresh.
void InvalidateCaches(WebEngineBackend& backend);
// Round trips to the renderer so far.
std::uint64_t RoundTrips(const WebEngineBackend& backend);

}  // namespace browser
