/*
 * Forwards the public backend class to WebEngineBackendPrivate, which holds the state and does the
 * work. The free functions at the end reach the same private object through of(), without adding
 * members to the public class.
 */
#include <navorin/webengine/WebEngineBackend.h>

#include "browser/webengine/WebEngineBackendPrivate.h"
#include "browser/webengine/WebEngineBackendTesting.h"

namespace browser {

// A program allocates the class itself: everything else lives behind d_.
static_assert(sizeof(WebEngineBackend) == sizeof(QObject) + sizeof(BrowserEngine) + sizeof(void*));

WebEngineBackend::WebEngineBackend(QWidget* viewParent) : d_(std::make_unique<WebEngineBackendPrivate>(viewParent)) {}

// The private part goes first, while this object is still whole.
WebEngineBackend::~WebEngineBackend() = default;

QWidget* WebEngineBackend::view() { return d_->view(); }

// The caller's reference can outlive the backend; the private destructor detaches the object, and
// its calls then fail as disconnected.
com::ComPtr<com::IWebBrowser2> WebEngineBackend::browser() { return d_->browser(); }

void WebEngineBackend::setEventSink(EngineEvents* sink) { d_->setEventSink(sink); }

void WebEngineBackend::deliverPendingEvents() { d_->deliverPendingEvents(); }

void WebEngineBackend::setDialogPolicy(const DialogPolicy& policy) { d_->setDialogPolicy(policy); }

DialogPolicy WebEngineBackend::dialogPolicy() const { return d_->dialogPolicy(); }

// Sets the limit for both the page bridge and the print commands; callTimeout() reads back the
// bridge's.
void WebEngineBackend::setCallTimeout(std::chrono::milliseconds timeout) { d_->setCallTimeout(timeout); }

std::chrono::milliseconds WebEngineBackend::callTimeout() const { return d_->callTimeout(); }

QWebEnginePage* PageOf(const WebEngineBackend& backend) { return WebEngineBackendPrivate::of(backend).page(); }

void InvalidateCaches(WebEngineBackend& backend) { WebEngineBackendPrivate::of(backend).invalidateCaches(); }

// The count is the page bridge's own, read without changing it.
std::uint64_t RoundTrips(const WebEngineBackend& backend) { return WebEngineBackendPrivate::of(backend).roundTrips(); }

}  // namespace browser
