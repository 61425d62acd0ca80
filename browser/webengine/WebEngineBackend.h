#pragma once

#include "browser/com/ComObject.h"
#include "browser/control/BrowserEngine.h"
#include "browser/mshtml/WebBrowser.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>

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
class WebEngineBackend final : public QObject, public BrowserEngine {
    Q_OBJECT

public:
    explicit WebEngineBackend(QWidget* viewParent);
    ~WebEngineBackend() override;

    QWidget* view() override;
    com::ComPtr<com::IWebBrowser2> browser() override;
    void setEventSink(EngineEvents* sink) override;
    void setDialogPolicy(const DialogPolicy& policy) override { dialogPolicy_ = policy; }
    DialogPolicy dialogPolicy() const override { return dialogPolicy_; }
    void setCallTimeout(std::chrono::milliseconds timeout) override;
    std::chrono::milliseconds callTimeout() const override;
    // Drops what is cached of the page; the application calls it when it runs its
    // message pump (events delivered are counted as well).
    void invalidateCaches();
    // Round trips to the renderer so far, for measurements.
    std::uint64_t roundTrips() const;
    QWebEnginePage* page() const;

    // IWebBrowser2, through WebBrowserObject.
    com::HRESULT navigate(const com::BSTR& url);
    com::HRESULT execWB(com::OLECMDID cmdID, com::OLECMDEXECOPT option);
    com::READYSTATE readyState() const;
    com::ComPtr<com::IDispatch> document() const;

    // From EnginePage.
    bool navigationRequested(const QUrl& url, bool isMainFrame);
    // True when the message was the automation's own (and is not shown).
    bool consoleMessage(const QString& message);
    DialogAnswer pageDialog(const PageDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Navigation { None, Requested, Committed };

    com::IDispatch* topDispatch() const;
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void onRendererTerminated();
    void onDownloadRefused();
    void topDocumentCreated(const QString& docId);
    void frameLoaded(const QString& url);
    void completeNavigation(const QUrl& url);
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
    Navigation navigation_ = Navigation::None;
    // Events being delivered from inside the engine's callbacks; the page must not be
    // deleted under them.
    int delivering_ = 0;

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
