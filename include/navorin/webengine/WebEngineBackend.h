#pragma once

#include <navorin/Export.h>
#include <navorin/com/ComObject.h>
#include <navorin/control/BrowserEngine.h>
#include <navorin/mshtml/WebBrowser.h>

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
class QWebEngineProfile;
class QWebEngineView;
class QWebEnginePage;

namespace browser {

class DownloadRefusal;
class EnginePage;
class PageBridge;
class PrintCommands;
class WebBrowserObject;

// The real browser: a Qt WebEngine view on an off-the-record profile (nothing is
// persisted), with the control's IWebBrowser2 and document model over the live
// page and its navigation events.
//
// The backend is owned by whoever holds it (the BrowserControl); viewParent only
// parents the view until the control adopts it.
class NAVORIN_EXPORT WebEngineBackend final : public QObject, public BrowserEngine {
    Q_OBJECT

public:
    explicit WebEngineBackend(QWidget* viewParent);
    ~WebEngineBackend() override;

    QWidget* view() override;
    com::ComPtr<com::IWebBrowser2> browser() override;
    void setEventSink(EngineEvents* sink) override;
    void deliverPendingEvents() override;
    void setDialogPolicy(const DialogPolicy& policy) override { dialogPolicy_ = policy; }
    DialogPolicy dialogPolicy() const override { return dialogPolicy_; }
    void setCallTimeout(std::chrono::milliseconds timeout) override;
    std::chrono::milliseconds callTimeout() const override;
    // Drops what is cached of the page (reading the document's forms, links or
    // body does it as well).
    void invalidateCaches();
    // Round trips to the renderer so far, for measurements.
    std::uint64_t roundTrips() const;
    QWebEnginePage* page() const;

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

private:
    // One top-frame navigation, from its request to its DocumentComplete. Signals
    // of the engine are matched to it by phase: one that cannot belong to the
    // current navigation belongs to an earlier one and is ignored.
    struct Navigation {
        enum class Phase { Idle, Requested, Started, Finishing };
        std::uint64_t id = 0;
        Phase phase = Phase::Idle;
        QUrl url;
        // BeforeNavigate2 raised by navigate(); the engine's request for it is ours.
        bool ownRequest = false;
        bool completed2 = false;  // NavigateComplete2 raised
        // The document it committed, as that document named itself.
        QString documentId;
        // The stuck renderer is being ended; the load starts once it has.
        bool loadAfterDeath = false;
        // Started again after the old renderer ended under it.
        bool restarted = false;
        int errorCode = 0;  // HTTP status or the engine's negative error, 0 when none
        // The address of the navigation before, finished or replaced unfinished. A
        // newer engine may report that load's end as the end of both, or after this
        // one began: such an end counts only if the document it leaves is this one's.
        QUrl superseded;
        bool endOfSuperseded = false;
        // That end was not this one's: its document's announcement, or a last look
        // after a while, ends it.
        bool awaitingOwnDocument = false;
    };

    com::IDispatch* topDispatch() const;
    void startNavigation(const QUrl& target);
    // The event itself: whether a handler cancelled it, nothing when the backend
    // went in a handler.
    std::optional<bool> sendBeforeNavigate2(const QUrl& url);
    // Raised at once, where no engine callback is on the stack; false when cancelled.
    bool raiseBeforeNavigate2(const QUrl& url);
    // Raised once the engine is free; a cancel stops the navigation if it still can.
    void postBeforeNavigate2(const QUrl& url, std::uint64_t navigationId, bool cancellable);
    bool cancelNavigation(std::uint64_t navigationId);
    // announced: its BeforeNavigate2 has been raised (else its delivery moves the state).
    void beginNavigation(const QUrl& url, bool ownRequest, bool announced = true);
    // Every event goes through here: raised at once where handlers can call into a
    // page, otherwise as soon as the engine's callback has returned, in order.
    void deliver(std::function<void()> raise);
    void setReadyState(int state);
    void postDrain();
    void drain();
    void raiseFrameEvents(const QString& url);
    void raiseCompletion(const Navigation& done, const QUrl& shown);
    void onLoadStarted();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onLoadFinished();
    void onRendererTerminated();
    void noteDocumentRenderer();
    void onDownloadRefused();
    void topDocumentCreated(const QString& docId, const QUrl& url);
    QUrl shownUrl() const;
    // docId is the document last announced, and it has the address the current
    // navigation asked for.
    bool isAskedForDocument(const QString& docId) const;
    void topDocumentLoaded(const QString& docId, int httpStatus);
    void frameLoaded(const QString& url);
    void confirmDocument(std::uint64_t navigationId);
    void finishNavigation(std::uint64_t navigationId, const QString& docId);
    void awaitOwnDocument(std::uint64_t navigationId);
    void endAwaitedNavigation(std::uint64_t navigationId, const QString& docId);
    void endStuckRenderer();
    void restartLoad();
    void loadPage(const QUrl& url);
    void keepPageVisible();
    void watchForBusyRenderer(std::uint64_t navigationId);
    DialogAnswer showDialog(const PageDialog& dialog);

    std::shared_ptr<PageBridge> bridge_;
    com::ComPtr<WebBrowserObject> browser_;
    QWebEngineProfile* profile_ = nullptr;
    // Owns the profile's end: it goes once no download is settling in it.
    DownloadRefusal* downloads_ = nullptr;
    EnginePage* page_ = nullptr;
    QPointer<QWebEngineView> view_;
    PrintCommands* print_ = nullptr;
    EngineEvents* sink_ = nullptr;
    DialogPolicy dialogPolicy_;
    Navigation nav_;
    std::uint64_t lastNavigationId_ = 0;
    // A top-frame navigation refused to the engine, whose start and end the
    // engine may still report.
    QUrl refusedTopUrl_;
    bool isRefusedLoadReport(const QWebEngineLoadingInfo& info);
    // Between the engine's loadStarted and loadFinished.
    bool engineLoading_ = false;
    // The renderer that last sent the page's document: alive, it is the page's.
    qint64 documentPid_ = 0;
    // The top document announced last, and the address it gave for itself. A newer
    // engine may end a load while its own address still names the page before.
    QString announcedDocId_;
    QUrl announcedUrl_;
    // The shown document's own address while the engine's lags behind it; empty
    // once the engine's address moves.
    QUrl shownUrl_;
    // The address the last finished navigation asked for.
    QUrl lastFinishedUrl_;
    // Events being delivered from inside the engine's callbacks; the page must not be
    // deleted under them.
    int delivering_ = 0;
    std::deque<std::function<void()>> deliveries_;
    bool drainPosted_ = false;

    // Counts one delivery for as long as it lasts, if the backend outlives it.
    class Delivering {
    public:
        explicit Delivering(WebEngineBackend* backend);
        ~Delivering();
        Delivering(const Delivering&) = delete;
        Delivering& operator=(const Delivering&) = delete;
        bool backendAlive() const { return !backend_.isNull(); }

    private:
        QPointer<WebEngineBackend> backend_;
    };
};

}  // namespace browser
