#pragma once

/// @file
/// The real engine under a browser control: Qt WebEngine.

#include <navorin/Export.h>
#include <navorin/control/BrowserEngine.h>

#include <QObject>

#include <chrono>
#include <memory>

namespace browser {

class WebEngineBackendPrivate;

/// The real browser: a Qt WebEngine view on a profile of its own, whose pages'
/// storage lives in a private folder on disk that goes with the backend (cookies
/// and the HTTP cache stay in memory; nothing outlives it), with the control's
/// IWebBrowser2 and document model over the live page and its navigation events.
/// A page opens no other window.
///
/// The backend is owned by whoever holds it (the BrowserControl); viewParent only
/// parents the view until the control adopts it. Its state lives behind d_, so the
/// class keeps its size and layout from one 1.x release to the next.
class NAVORIN_EXPORT WebEngineBackend final : public QObject, public BrowserEngine {
    Q_OBJECT

public:
    /// A new page on a profile of its own, its view parented to viewParent (which may be null).
    explicit WebEngineBackend(QWidget* viewParent);
    /// Ends the page, and removes its profile's folder.
    ~WebEngineBackend() override;

    QWidget* view() override;
    com::ComPtr<com::IWebBrowser2> browser() override;
    void setEventSink(EngineEvents* sink) override;
    void deliverPendingEvents() override;
    void setDialogPolicy(const DialogPolicy& policy) override;
    DialogPolicy dialogPolicy() const override;
    void setCallTimeout(std::chrono::milliseconds timeout) override;
    std::chrono::milliseconds callTimeout() const override;

private:
    friend class WebEngineBackendPrivate;
    std::unique_ptr<WebEngineBackendPrivate> d_;
};

}  // namespace browser
