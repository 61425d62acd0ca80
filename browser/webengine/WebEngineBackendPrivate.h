#pragma once

#include <navorin/com/ComObject.h>
#include <navorin/control/BrowserEngine.h>
#include <navorin/mshtml/WebBrowser.h>

#include "browser/common/ScopedCount.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineLoadingInfo;
class QWebEngineView;
class QWebEnginePage;

namespace browser {

class DownloadRefusal;
class EnginePage;
class NavigationTracker;
struct NavigationEvent;
struct DocumentAsk;
class PageBridge;
class PrintCommands;
class WebBrowserObject;

// What WebEngineBackend is made of. It lives here, beside its sources, so that
// the installed class holds one pointer and keeps its size and layout whatever
// changes in here. It is the context of the engine's connections and timers and
// what the page and the IWebBrowser2 point back to, so it never relies on the
// public object's signals.
class WebEngineBackendPrivate final : public QObject {
    Q_OBJECT

public:
    explicit WebEngineBackendPrivate(QWidget* viewParent);
    ~WebEngineBackendPrivate() override;
    WebEngineBackendPrivate(const WebEngineBackendPrivate&) = delete;
    WebEngineBackendPrivate& operator=(const WebEngineBackendPrivate&) = delete;

    // IWebBrowser2, through WebBrowserObject.
    [[nodiscard]] com::HRESULT navigate(const com::BSTR& url);
    [[nodiscard]] com::HRESULT execWB(com::OLECMDID cmdID, com::OLECMDEXECOPT option);
    com::READYSTATE readyState() const;
    com::ComPtr<com::IDispatch> document() const;
    com::BSTR locationUrl() const;

    // From EnginePage.
    bool navigationRequested(const QUrl& url, bool isMainFrame, bool isRedirect);
    // True when the message was the automation's own (and is not shown).
    bool consoleMessage(const QString& message);
    DialogAnswer pageDialog(const PageDialog& dialog);

    // What WebEngineBackend's own members do.
    QWidget* view() const;
    com::ComPtr<com::IWebBrowser2> browser() const;
    void setEventSink(EngineEvents* sink) { sink_ = sink; }
    void drain();
    void setDialogPolicy(const DialogPolicy& policy) { dialogPolicy_ = policy; }
    DialogPolicy dialogPolicy() const { return dialogPolicy_; }
    void setCallTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds callTimeout() const;
    void invalidateCaches();
    std::uint64_t roundTrips() const;
    QWebEnginePage* page() const;

private:
    class TrackerHost;

    com::IDispatch* topDispatch() const;
    // The event itself: whether a handler cancelled it, nothing when the backend
    // went in a handler.
    std::optional<bool> sendBeforeNavigate2(const QUrl& url);
    // Raises what the tracker has delivered: at once where handlers can call into a
    // page, otherwise as soon as the engine's callback has returned, in order.
    void settle();
    void setReadyState(int state);
    void postDrain();
    void raise(const NavigationEvent& event);
    void raiseFrameEvents(const QString& url);
    void raiseCompletion(const NavigationEvent& done);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onRendererTerminated();
    void noteDocumentRenderer();
    void onDownloadRefused();
    void ask(const DocumentAsk& ask);
    QUrl shownUrl() const;
    bool endStuckRenderer();
    void loadPage(const QUrl& url);
    void keepPageVisible();
    DialogAnswer showDialog(const PageDialog& dialog);

    // Destroyed in the reverse of this order, after the destructor's body.
    std::shared_ptr<PageBridge> bridge_;
    com::ComPtr<WebBrowserObject> browser_;
    std::unique_ptr<TrackerHost> trackerHost_;
    std::unique_ptr<NavigationTracker> tracker_;
    // Owns the profile's end: it goes once no download is settling in it.
    DownloadRefusal* downloads_ = nullptr;
    EnginePage* page_ = nullptr;
    QPointer<QWebEngineView> view_;
    PrintCommands* print_ = nullptr;
    EngineEvents* sink_ = nullptr;
    DialogPolicy dialogPolicy_;
    // Some document has been shown since the control began.
    bool hasDocument_ = false;
    // The renderer that last sent the page's document: alive, it is the page's.
    qint64 documentPid_ = 0;
    // Events being delivered from inside the engine's callbacks; the page must not be
    // deleted under them.
    int delivering_ = 0;
    using Delivering = ScopedCount<WebEngineBackendPrivate>;
    std::deque<std::function<void()>> deliveries_;
    bool drainPosted_ = false;
};

}  // namespace browser
