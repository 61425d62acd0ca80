#pragma once

#include <navorin/com/ComObject.h>
#include <navorin/control/BrowserEngine.h>
#include <navorin/mshtml/WebBrowser.h>

#include "browser/common/ScopedCount.h"
#include "browser/webengine/ConsoleChannel.h"
#include "browser/webengine/EnginePage.h"
#include "browser/webengine/EventQueue.h"
#include "browser/webengine/HeldNavigations.h"
#include "browser/webengine/RendererWatch.h"
#include "browser/webengine/WebBrowserObject.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineView;
class QWebEnginePage;

namespace browser {

class DownloadRefusal;
class NavigationTracker;
struct NavigationEvent;
struct DocumentAsk;
class PageBridge;
class PageDialogs;
class PrintCommands;
class WebEngineBackend;

// What WebEngineBackend is made of. It lives here, beside its sources, so that
// the installed class holds one pointer and keeps its size and layout whatever
// changes in here. It joins the engine's page to the control: it turns the
// page's signals into the tracker's inputs and raises the tracker's events to the
// control's sink, through the event queue. It is the context of the engine's
// connections and timers, so it never relies on the public object's signals.
class WebEngineBackendPrivate final : public QObject,
                                      private WebBrowserObject::Host,
                                      private EnginePage::Host,
                                      private ConsoleChannel::Host,
                                      private RendererWatch::Host,
                                      private HeldNavigations::Host {
    Q_OBJECT

public:
    explicit WebEngineBackendPrivate(QWidget* viewParent);
    ~WebEngineBackendPrivate() override;
    WebEngineBackendPrivate(const WebEngineBackendPrivate&) = delete;
    WebEngineBackendPrivate& operator=(const WebEngineBackendPrivate&) = delete;

    static WebEngineBackendPrivate& of(const WebEngineBackend& backend);

    // What WebEngineBackend's own members do.
    QWidget* view() const;
    com::ComPtr<com::IWebBrowser2> browser() const;
    void setEventSink(EngineEvents* sink) { sink_ = sink; }
    void deliverPendingEvents() { events_.flush(); }
    void setDialogPolicy(const DialogPolicy& policy);
    DialogPolicy dialogPolicy() const;
    void setCallTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds callTimeout() const;
    // For tests and measurements (WebEngineBackendTesting.h).
    void invalidateCaches();
    std::uint64_t roundTrips() const;
    QWebEnginePage* page() const;

private:
    class TrackerHost;
    using Delivering = ScopedCount<WebEngineBackendPrivate>;

    // IWebBrowser2, through WebBrowserObject.
    com::HRESULT navigate(const com::BSTR& url) override;
    com::HRESULT execWB(com::OLECMDID cmdID, com::OLECMDEXECOPT option) override;
    com::READYSTATE readyState() const override;
    com::ComPtr<com::IDispatch> document() const override;
    com::BSTR locationUrl() const override;

    // From EnginePage.
    bool navigationRequested(const QUrl& url, bool isMainFrame, Request request) override;
    bool consoleMessage(const QString& message) override;
    DialogAnswer pageDialog(const PageDialog& dialog) override;

    // From the page's module, through the console channel.
    void documentCreated(const QString& docId, const QUrl& url) override;
    void documentLoaded(const QString& docId, int httpStatus) override;
    void frameLoaded(const QString& url) override;
    void submissionNoted(const QString& docId, const QUrl& url, bool post) override;

    // From the page's held navigations.
    std::optional<bool> raiseBeforeNavigate2(const QUrl& url) override;
    void answered(const QUrl& url, bool cancelled) override;
    void notMade() override;
    void post(std::function<void()> act) override;

    // From the renderer watch.
    void pageRendererEnded() override;
    void formerRendererEnded() override;

    com::IDispatch* topDispatch() const;
    // The event itself: whether a handler cancelled it, nothing when the backend
    // went in a handler.
    // flags: BeforeNavigate2's, kNavigationRequestSent when its request has gone.
    std::optional<bool> sendBeforeNavigate2(const QUrl& url, std::int32_t flags = 0);
    void raise(const NavigationEvent& event);
    void raiseFrameEvents(const QString& url);
    void raiseCompletion(const NavigationEvent& done);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onDownloadRefused();
    void ask(const DocumentAsk& ask);
    void loadPage(const QUrl& url);
    void keepPageVisible();

    // Destroyed in the reverse of this order, after the destructor's body.
    std::shared_ptr<PageBridge> bridge_;
    com::ComPtr<WebBrowserObject> browser_;
    std::unique_ptr<TrackerHost> trackerHost_;
    std::unique_ptr<NavigationTracker> tracker_;
    // Handlers run where pages can answer them: at once, or once the engine's
    // callback on the stack has returned.
    EventQueue events_;
    ConsoleChannel console_;
    // Owns the profile's end: it goes once no download is settling in it.
    DownloadRefusal* downloads_ = nullptr;
    EnginePage* page_ = nullptr;
    QPointer<QWebEngineView> view_;
    PrintCommands* print_ = nullptr;
    std::unique_ptr<RendererWatch> renderer_;
    std::unique_ptr<HeldNavigations> held_;
    std::unique_ptr<PageDialogs> dialogs_;
    EngineEvents* sink_ = nullptr;
    // Some document has been shown since the control began.
    bool hasDocument_ = false;
    // Events being delivered from inside the engine's callbacks; the page must not be
    // deleted under them.
    int delivering_ = 0;
};

}  // namespace browser
