/*
 * Carries out the navigation tracker's decisions on the backend's parts. Questions about loading
 * and address go straight to the page, while events enter the backend's queue and reach the
 * program through raise(). The only state held here is a reference to the backend.
 */
#pragma once

// Only WebEngineBackendPrivate.cpp includes this: the class is the private
// class's own.

#include "browser/webengine/DownloadRefusal.h"
#include "browser/webengine/NavigationTrace.h"
#include "browser/webengine/NavigationTracker.h"
#include "browser/webengine/PageBridge.h"
#include "browser/webengine/WebEngineBackendPrivate.h"

#include <QLoggingCategory>
#include <QTimer>

namespace browser {

// What the navigation tracker is told to do, done on the engine and the page.
class WebEngineBackendPrivate::TrackerHost final : public NavigationTracker::Host {
public:
    // Made in the backend's initializer list, before the constructor's body creates the page, so
    // it may only store the reference.
    explicit TrackerHost(WebEngineBackendPrivate& backend) : b_(backend) {}

    bool engineLoading() const override { return b_.page_->isLoading(); }
    QUrl engineUrl() const override { return b_.page_->url(); }
    void setReadyState(int state) override
    {
        b_.events_.postOrRun([tracker = b_.tracker_.get(), state] { tracker->readyStateReached(state); });
    }
    void deliver(const NavigationEvent& event) override
    {
        // Queued rather than raised here, since raise() calls back into the tracker and runs the
        // program's handlers. The event is copied because the reference may not outlast this call.
        b_.events_.post([backend = &b_, event] { backend->raise(event); });
    }
    void navigationEnded(std::uint64_t navigation, NavigationEnd how) override
    {
        qCDebug(lcNavigation) << "navigation" << navigation << "ended" << static_cast<int>(how);
    }
    void load(const QUrl& url) override { b_.loadPage(url); }
    void stopLoad() override { b_.page_->triggerAction(QWebEnginePage::Stop); }
    bool endRenderer() override { return b_.renderer_->endStuckRenderer(); }
    void ask(const DocumentAsk& ask) override { b_.ask(ask); }
    void startTimer(const NavigationTimer& timer, std::chrono::milliseconds after) override
    {
        // With the backend as context, Qt drops the shot if the backend is destroyed first. The
        // flush comes last because a handler it runs may destroy the backend.
        QTimer::singleShot(after, &b_, [backend = &b_, timer] {
            backend->tracker_->timerFired(timer);
            backend->events_.flush();
        });
    }
    bool showDocument(const QString& docId) override
    {
        b_.renderer_->noteDocumentRenderer();
        const bool fresh = b_.bridge_->documentAnnounced(docId);
        // From here on document() and locationUrl() have something to return; before the first
        // document both come back empty.
        b_.hasDocument_ = true;
        return fresh;
    }
    void documentUnknown() override { b_.bridge_->documentUnknown(); }
    void rendererAnswered() override { b_.bridge_->rendererAnswered(); }
    void navigationBegun(std::uint64_t) override { b_.downloads_->navigationBegun(); }
    void documentCommitted() override { b_.downloads_->documentCommitted(); }

private:
    WebEngineBackendPrivate& b_;
};

}  // namespace browser
