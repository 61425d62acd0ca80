#include <navorin/webengine/WebEngineBackend.h>

#include "browser/webengine/DomNode.h"
#include "browser/webengine/DownloadRefusal.h"
#include "browser/webengine/EngineCallback.h"
#include "browser/webengine/EnginePage.h"
#include "browser/webengine/LocalFilePolicy.h"
#include "browser/webengine/Messages.h"
#include "browser/webengine/PageBridge.h"
#include "browser/webengine/PageScripts.h"
#include "browser/webengine/PrintCommands.h"
#include "browser/webengine/WebBrowserObject.h"
#include <navorin/com/ErrorInfo.h>

#include <QCoreApplication>
#include <QFile>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <array>

#include <csignal>
#include <sys/types.h>

namespace browser {

Q_LOGGING_CATEGORY(lcNavigation, "navorin.navigation", QtWarningMsg)

namespace {

QString randomToken()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString token = QStringLiteral("navorin:");
    for (quint32 w : words) token += QString::number(w, 16).rightJustified(8, QLatin1Char('0'));
    return token + QLatin1Char(':');
}

// A subframe's dispatch for its events: it has no members of its own.
class FrameDispatch final : public com::ComObject<com::IDispatch> {
public:
    com::HRESULT Invoke(com::DISPID, std::uint16_t, com::VARIANT* result, com::EXCEPINFO* excepInfo) override
    {
        if (result) com::VariantClear(result);
        if (excepInfo) {
            *excepInfo = com::EXCEPINFO{};
            excepInfo->bstrDescription = messages::kFrameHasNoProperties;
            excepInfo->scode = com::DISP_E_MEMBERNOTFOUND;
        }
        return com::DISP_E_MEMBERNOTFOUND;
    }
};

// An address with a scheme is taken as written and must be well formed; one
// without is fixed up as an address bar would ("example.com" -> http).
QUrl addressFromText(const QString& text)
{
    static const QRegularExpression explicitScheme(
        QStringLiteral("^([a-zA-Z][a-zA-Z0-9+.-]*://|(about|data|file|javascript|chrome|blob):)"));
    QUrl url = explicitScheme.match(text).hasMatch() ? QUrl(text, QUrl::StrictMode) : QUrl::fromUserInput(text);
    if (!url.isValid() || url.scheme().isEmpty()) return {};
    const bool needsHost = url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https");
    if (needsHost && url.host().isEmpty()) return {};
    return url;
}

com::VARIANT urlVariant(const QUrl& url) { return com::VARIANT::Str(url.toString().toStdU16String()); }

bool SameAddress(const QUrl& a, const QUrl& b) { return a.matches(b, QUrl::StripTrailingSlash | QUrl::RemoveFragment); }

// How often, and how long, a navigation whose end the engine folded into another
// load's asks for its document.
constexpr auto kOwnDocumentPoll = std::chrono::milliseconds(50);
constexpr auto kOwnDocumentTimeout = std::chrono::seconds(10);
// How long a finished load waits for its document to say which it is.
constexpr auto kConfirmTimeout = std::chrono::milliseconds(1000);
// How long a navigation gives the old renderer to answer before it is taken for stuck.
constexpr auto kBusyRendererGrace = std::chrono::milliseconds(800);
// How often events held back by a dialog shown inside the engine look again.
constexpr auto kHeldDeliveryPoll = std::chrono::milliseconds(10);

// The fields of /proc/<pid>/stat after the parenthesised command name (state,
// parent, ...); empty when there is no such process.
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    const auto close = line.lastIndexOf(')');
    if (close < 0) return {};
    return line.mid(close + 2).split(' ');
}

// A zombie has ended, though its pid is still there.
bool processIsRunning(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return !fields.isEmpty() && fields.at(0) != "Z" && fields.at(0) != "X";
}

qint64 parentOf(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// A process of the engine's helper program that this process started (renderers
// are forked by the engine's zygote, and keep its command line), never any other
// process that happens to have the pid.
bool isOwnRenderer(qint64 pid)
{
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!exe.endsWith(QStringLiteral("/QtWebEngineProcess"))) return false;
    const qint64 self = QCoreApplication::applicationPid();
    for (qint64 p = parentOf(pid), hops = 0; p > 1 && hops < 4; p = parentOf(p), ++hops) {
        if (p == self) return true;
    }
    return false;
}

// The view of an automation control: its page runs whether or not anyone sees
// it. Chromium runs a hidden page's timers about once a second, so a page that
// fills a field 50 ms after its load would be read as unchanged for a second; a
// view that is never shown, or one hidden or minimised after it was, keeps its
// page visible to the engine.
class AutomationView final : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

protected:
    // QWebEngineView would hide the page here as well.
    void hideEvent(QHideEvent* event) override { QWidget::hideEvent(event); }
};

}  // namespace

WebEngineBackend::WebEngineBackend(QWidget* viewParent)
    : bridge_(std::make_shared<PageBridge>(randomToken())), browser_(com::MakeCom<WebBrowserObject>(this))
{
    // No storage name: an off-the-record profile, nothing written to disk.
    profile_ = new QWebEngineProfile(static_cast<QObject*>(nullptr));
    page_ = new EnginePage(profile_, this);
    downloads_ = new DownloadRefusal(profile_, page_);
    view_ = new AutomationView(viewParent);
    view_->setPage(page_);
    bridge_->attach(page_);
    print_ = new PrintCommands(view_.data(), this);

    QWebEngineScript module;
    module.setName(QStringLiteral("navorin"));
    module.setSourceCode(scripts::installSource(bridge_->token()));
    module.setInjectionPoint(QWebEngineScript::DocumentCreation);
    module.setWorldId(scripts::kWorldId);
    module.setRunsOnSubFrames(true);
    page_->scripts().insert(module);

    LocalFilePolicy::install(page_);

    connect(page_, &QWebEnginePage::loadingChanged, this, &WebEngineBackend::onLoadingChanged);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, &WebEngineBackend::onRendererTerminated);
    connect(page_, &QWebEnginePage::urlChanged, this, [this] { shownUrl_.clear(); });
    // Queued: the engine is still waiting for the answer while the signal runs.
    connect(downloads_, &DownloadRefusal::refused, this, &WebEngineBackend::onDownloadRefused, Qt::QueuedConnection);
}

WebEngineBackend::Delivering::Delivering(WebEngineBackend* backend) : backend_(backend) { ++backend->delivering_; }

WebEngineBackend::Delivering::~Delivering()
{
    if (backend_) --backend_->delivering_;
}

WebEngineBackend::~WebEngineBackend()
{
    sink_ = nullptr;
    bridge_->detach();
    disconnect(page_, nullptr, this, nullptr);
    delete view_.data();
    if (delivering_ > 0) {
        // We are inside one of the page's own callbacks; it must outlive them.
        page_->deleteLater();
    } else {
        delete page_;
    }
    // The profile goes after the page, and not while a download is settling in it.
    downloads_->releaseProfile();
}

QWidget* WebEngineBackend::view() { return view_.data(); }

com::ComPtr<com::IWebBrowser2> WebEngineBackend::browser() { return com::ComPtr<com::IWebBrowser2>(browser_); }

void WebEngineBackend::setEventSink(EngineEvents* sink) { sink_ = sink; }

void WebEngineBackend::deliverPendingEvents() { drain(); }

void WebEngineBackend::setCallTimeout(std::chrono::milliseconds timeout)
{
    bridge_->setTimeout(timeout);
    print_->setTimeout(timeout);
}

std::chrono::milliseconds WebEngineBackend::callTimeout() const { return bridge_->timeout(); }

void WebEngineBackend::invalidateCaches() { bridge_->invalidateCaches(); }

std::uint64_t WebEngineBackend::roundTrips() const { return bridge_->roundTrips(); }

QWebEnginePage* WebEngineBackend::page() const { return page_; }

com::IDispatch* WebEngineBackend::topDispatch() const
{
    return static_cast<com::IDispatch*>(static_cast<com::IWebBrowser2*>(browser_.get()));
}

com::HRESULT WebEngineBackend::navigate(const com::BSTR& url)
{
    const QString text = QString::fromStdU16String(url).trimmed();
    if (text.isEmpty()) return com::Fail(com::E_INVALIDARG, messages::kAddressEmpty, messages::kSourceWebBrowser);
    const QUrl target = addressFromText(text);
    if (target.isEmpty()) {
        return com::Fail(com::E_INVALIDARG, QString::fromUtf16(messages::kAddressInvalid).arg(text).toStdU16String(),
                         messages::kSourceWebBrowser);
    }
    qCDebug(lcNavigation) << "navigate" << target << "state" << bridge_->readyState;
    if (EngineCallback::active()) {
        // From a page dialog's handler: BeforeNavigate2 could not be raised where its
        // handler may call into a page, and whoever waits for the load would wait
        // inside the engine's callback.
        return com::Fail(com::RPC_E_CANTCALLOUT_ININPUTSYNCCALL, messages::kInsideEngineCallback,
                         messages::kSourceWebBrowser);
    }
    startNavigation(target);
    return com::S_OK;
}

void WebEngineBackend::startNavigation(const QUrl& target)
{
    const QPointer<WebEngineBackend> alive(this);
    if (!raiseBeforeNavigate2(target) || !alive) return;
    beginNavigation(target, true);
    if (bridge_->rendererHung()) {
        // A call has already waited for this renderer in vain: it would not take
        // the new page either. The load follows its death (onRendererTerminated).
        nav_.loadAfterDeath = true;
        endStuckRenderer();
        return;
    }
    loadPage(target);
    watchForBusyRenderer(nav_.id);
}

com::HRESULT WebEngineBackend::execWB(com::OLECMDID cmdID, com::OLECMDEXECOPT option)
{
    using namespace com;
    const bool prompt = option == OLECMDEXECOPT_DODEFAULT || option == OLECMDEXECOPT_PROMPTUSER;
    switch (cmdID) {
    case OLECMDID_PRINT:
        if (prompt || option == OLECMDEXECOPT_DONTPROMPTUSER) return print_->print(prompt);
        break;
    case OLECMDID_PRINTPREVIEW:
        if (prompt || option == OLECMDEXECOPT_DONTPROMPTUSER) return print_->preview();
        break;
    case OLECMDID_PAGESETUP:
        if (prompt) return print_->pageSetup();
        break;
    }
    return Fail(OLECMDERR_E_NOTSUPPORTED,
                QString::fromUtf16(messages::kCommandNotSupported)
                    .arg(static_cast<int>(cmdID))
                    .arg(static_cast<int>(option))
                    .toStdU16String(),
                messages::kSourceWebBrowser);
}

com::READYSTATE WebEngineBackend::readyState() const { return static_cast<com::READYSTATE>(bridge_->readyState); }

com::ComPtr<com::IDispatch> WebEngineBackend::document() const
{
    if (!bridge_->hasDocument) return {};
    return DomNode::Dispatch(com::MakeCom<DomNode>(bridge_, NodeHandle{bridge_->generation(), 0, NodeKind::Document}));
}

com::BSTR WebEngineBackend::locationUrl() const
{
    if (!bridge_->hasDocument) return {};
    return shownUrl().toString().toStdU16String();
}

QUrl WebEngineBackend::shownUrl() const { return shownUrl_.isEmpty() ? page_->url() : shownUrl_; }

bool WebEngineBackend::isAskedForDocument(const QString& docId) const
{
    return !docId.isEmpty() && docId == announcedDocId_ && SameAddress(announcedUrl_, nav_.url);
}

std::optional<bool> WebEngineBackend::sendBeforeNavigate2(const QUrl& url)
{
    com::VARIANT vUrl = urlVariant(url);
    com::VARIANT flags = com::VARIANT::I4(0);
    com::VARIANT target = com::VARIANT::Str({});
    com::VARIANT postData;
    com::VARIANT headers = com::VARIANT::Str({});
    com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
    if (sink_) {
        const Delivering delivering(this);
        sink_->BeforeNavigate2(topDispatch(), &vUrl, &flags, &target, &postData, &headers, &cancel);
        if (!delivering.backendAlive()) return std::nullopt;
    }
    return cancel != com::VARIANT_FALSE;
}

bool WebEngineBackend::raiseBeforeNavigate2(const QUrl& url)
{
    // What was raised before comes first.
    const QPointer<WebEngineBackend> alive(this);
    drain();
    if (!alive) return false;
    const std::optional<bool> cancelled = sendBeforeNavigate2(url);
    if (!cancelled) return false;
    if (*cancelled) {
        // A refused load has ended, document or not; a waiter for it must not wait on.
        if (bridge_->readyState < com::READYSTATE_INTERACTIVE) setReadyState(com::READYSTATE_COMPLETE);
        return false;
    }
    return true;
}

void WebEngineBackend::postBeforeNavigate2(const QUrl& url, std::uint64_t navigationId, bool cancellable)
{
    deliver([this, url, navigationId, cancellable] {
        const std::optional<bool> cancelled = sendBeforeNavigate2(url);
        if (!cancelled) return;
        if (cancellable && *cancelled && cancelNavigation(navigationId)) return;
        if (navigationId == nav_.id && !nav_.completed2) bridge_->readyState = com::READYSTATE_LOADING;
    });
}

bool WebEngineBackend::cancelNavigation(std::uint64_t navigationId)
{
    // The engine was let go on at once, so that this handler could run where pages
    // answer; until the new document has come, stopping it leaves the old page.
    if (navigationId != nav_.id || nav_.completed2 || nav_.phase == Navigation::Phase::Idle ||
        nav_.phase == Navigation::Phase::Finishing) {
        qCDebug(lcNavigation) << "cancelled too late" << navigationId;
        return false;
    }
    refusedTopUrl_ = nav_.url;
    nav_ = Navigation{};
    page_->triggerAction(QWebEnginePage::Stop);
    if (bridge_->readyState < com::READYSTATE_INTERACTIVE) bridge_->readyState = com::READYSTATE_COMPLETE;
    return true;
}

void WebEngineBackend::deliver(std::function<void()> raise)
{
    deliveries_.emplace_back(std::move(raise));
    if (EngineCallback::active()) {
        postDrain();
    } else {
        drain();
    }
}

void WebEngineBackend::setReadyState(int state)
{
    // The state a handler sees is the one its event left.
    if (deliveries_.empty()) {
        bridge_->readyState = state;
    } else {
        deliveries_.emplace_back([this, state] { bridge_->readyState = state; });
    }
}

void WebEngineBackend::postDrain()
{
    if (drainPosted_) return;
    drainPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        drainPosted_ = false;
        drain();
    });
}

void WebEngineBackend::drain()
{
    // Handlers may wait inside, and events raised meanwhile are delivered in there,
    // in order, as the control's events arrive while messages are processed.
    const QPointer<WebEngineBackend> alive(this);
    while (!deliveries_.empty()) {
        if (EngineCallback::active()) {
            // Inside a dialog shown from the engine's callback: once it is closed.
            QTimer::singleShot(kHeldDeliveryPoll, this, [this] { postDrain(); });
            return;
        }
        const std::function<void()> raise = std::move(deliveries_.front());
        deliveries_.pop_front();
        raise();
        if (!alive) return;
    }
}

void WebEngineBackend::beginNavigation(const QUrl& url, bool ownRequest, bool announced)
{
    const QUrl superseded = nav_.phase == Navigation::Phase::Idle ? lastFinishedUrl_ : nav_.url;
    nav_ = Navigation{};
    nav_.superseded = superseded;
    nav_.id = ++lastNavigationId_;
    downloads_->navigationBegun();
    nav_.url = url;
    nav_.ownRequest = ownRequest;
    // A load already running in the engine carries this navigation on: the engine
    // announces no new start for it.
    nav_.phase = page_->isLoading() ? Navigation::Phase::Started : Navigation::Phase::Requested;
    // Otherwise its BeforeNavigate2, still to be delivered, moves the state.
    if (announced) setReadyState(com::READYSTATE_LOADING);
}

bool WebEngineBackend::navigationRequested(const QUrl& url, bool isMainFrame, bool isRedirect)
{
    qCDebug(lcNavigation) << "request" << url << isMainFrame << isRedirect << "state" << bridge_->readyState;
    // A subframe's navigation is reported once its document has loaded (see
    // frameLoaded): only then are both its start and its end known.
    if (!isMainFrame) return true;
    if (nav_.ownRequest && nav_.phase != Navigation::Phase::Idle && !isRedirect) {
        // navigate() has raised BeforeNavigate2 for this one already.
        nav_.ownRequest = false;
        return true;
    }
    // The engine waits for the answer inside a task of its own, where no handler could
    // call into a page: the navigation goes on, and its BeforeNavigate2 is raised
    // once the engine is free. A cancel there stops it before its document comes.
    if (isRedirect && nav_.phase != Navigation::Phase::Idle) {
        nav_.url = url;
        postBeforeNavigate2(url, nav_.id, true);
        return true;
    }
    beginNavigation(url, false, false);
    postBeforeNavigate2(url, nav_.id, true);
    return true;
}

bool WebEngineBackend::consoleMessage(const QString& message)
{
    const QString& token = bridge_->token();
    if (!message.startsWith(token)) return false;
    const auto doc = QJsonDocument::fromJson(message.mid(token.size()).toUtf8()).object();
    const QString event = doc.value(QStringLiteral("e")).toString();
    if (event == kAnnounceDocument) {
        topDocumentCreated(doc.value(QStringLiteral("doc")).toString(),
                           QUrl(doc.value(QStringLiteral("url")).toString()));
    } else if (event == kAnnounceDocumentLoaded) {
        topDocumentLoaded(doc.value(QStringLiteral("doc")).toString(), doc.value(QStringLiteral("status")).toInt());
    } else if (event == kAnnounceFrameLoad) {
        frameLoaded(doc.value(QStringLiteral("url")).toString());
    }
    return true;
}

void WebEngineBackend::topDocumentCreated(const QString& docId, const QUrl& url)
{
    qCDebug(lcNavigation) << "document" << docId << url << "state" << bridge_->readyState;
    announcedDocId_ = docId;
    announcedUrl_ = url;
    bridge_->rendererAnswered();
    noteDocumentRenderer();
    if (nav_.phase == Navigation::Phase::Idle) {
        // No navigation is under way: a document the page made itself.
        bridge_->documentAnnounced(docId);
        bridge_->hasDocument = true;
        return;
    }
    // Only the document of the page asked for makes the navigation interactive.
    // A blank or data page can be replaced by its like so fast that an
    // announcement of the one before arrives late: those wait for the end.
    const bool instant = nav_.url.scheme() == QStringLiteral("about") || nav_.url.scheme() == QStringLiteral("data");
    if (instant || nav_.phase != Navigation::Phase::Started || !page_->isLoading() ||
        !url.matches(nav_.url, QUrl::StripTrailingSlash | QUrl::RemoveFragment)) {
        return;
    }
    if (!bridge_->documentAnnounced(docId)) return;
    bridge_->hasDocument = true;
    // A response shown as a document can no longer become a download.
    downloads_->documentCommitted();
    if (url != page_->url()) shownUrl_ = url;
    if (!nav_.completed2) {
        nav_.completed2 = true;
        nav_.documentId = docId;
        deliver([this, url] {
            if (bridge_->readyState < com::READYSTATE_INTERACTIVE) bridge_->readyState = com::READYSTATE_INTERACTIVE;
            if (!sink_) return;
            com::VARIANT vUrl = urlVariant(url);
            const Delivering delivering(this);
            sink_->NavigateComplete2(topDispatch(), &vUrl);
        });
    }
}

void WebEngineBackend::topDocumentLoaded(const QString& docId, int httpStatus)
{
    qCDebug(lcNavigation) << "document loaded" << docId << "status" << httpStatus << "navigation" << nav_.id
                          << "engine loading" << page_->isLoading();
    // The document asked for has run its load event: it is complete, in the control's
    // terms, though the engine goes on laying it out; the engine's own end of this
    // load is absorbed. Anything else (an error page, a document replaced or
    // superseded meanwhile) waits for the engine's end as before, and so does a
    // document whose response status the engine does not tell the page (Qt 6.4's):
    // only the engine's end would say that it was an HTTP error.
    if (httpStatus <= 0 || nav_.phase != Navigation::Phase::Started || !nav_.completed2 || nav_.errorCode != 0 ||
        nav_.awaitingOwnDocument || docId != nav_.documentId || !isAskedForDocument(docId)) {
        return;
    }
    if (httpStatus >= 400) nav_.errorCode = httpStatus;
    nav_.phase = Navigation::Phase::Finishing;
    finishNavigation(nav_.id, docId);
}

void WebEngineBackend::frameLoaded(const QString& url)
{
    deliver([this, url] { raiseFrameEvents(url); });
}

void WebEngineBackend::raiseFrameEvents(const QString& url)
{
    if (!sink_) return;
    const auto frame = com::MakeCom<FrameDispatch>();
    com::IDispatch* pDisp = frame.get();
    com::VARIANT vUrl = com::VARIANT::Str(url.toStdU16String());
    com::VARIANT flags = com::VARIANT::I4(0);
    com::VARIANT target = com::VARIANT::Str({});
    com::VARIANT postData;
    com::VARIANT headers = com::VARIANT::Str({});
    // The frame has already loaded, so a cancel has nothing left to stop.
    com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
    const Delivering delivering(this);
    sink_->BeforeNavigate2(pDisp, &vUrl, &flags, &target, &postData, &headers, &cancel);
    if (delivering.backendAlive() && sink_) sink_->NavigateComplete2(pDisp, &vUrl);
    if (delivering.backendAlive() && sink_) sink_->DocumentComplete(pDisp, &vUrl);
}

void WebEngineBackend::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    const EngineCallback inEngine;
    qCDebug(lcNavigation) << "loading" << info.status() << info.url() << info.errorCode() << "engine loading"
                          << page_->isLoading() << "state" << bridge_->readyState;
    if (isRefusedLoadReport(info)) return;
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
        nav_.endOfSuperseded = !nav_.superseded.isEmpty() && SameAddress(info.url(), nav_.superseded) &&
                               !SameAddress(info.url(), nav_.url);
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus: onLoadStarted(); break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (nav_.phase != Navigation::Phase::Idle && !page_->isLoading()) nav_.errorCode = info.errorCode();
        onLoadFinished();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus: onLoadFinished(); break;
    }
}

bool WebEngineBackend::isRefusedLoadReport(const QWebEngineLoadingInfo& info)
{
    // Newer engines report a refused navigation as started and stopped, after the
    // fact.
    if (refusedTopUrl_.isEmpty() || info.url() != refusedTopUrl_) return false;
    const bool started = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    if (info.url() == nav_.url && page_->isLoading()) {
        // The control's own load of that address is running: reports are its own.
        if (started) refusedTopUrl_.clear();
        return false;
    }
    if (!started) refusedTopUrl_.clear();
    return true;
}

void WebEngineBackend::onLoadStarted()
{
    keepPageVisible();
    if (nav_.phase == Navigation::Phase::Requested) {
        nav_.phase = Navigation::Phase::Started;
    } else if (nav_.phase == Navigation::Phase::Idle && page_->isLoading()) {
        // A load the engine began by itself (history, a page's own about:blank):
        // too late to refuse, but reported like any other.
        beginNavigation(page_->url(), false, false);
        nav_.phase = Navigation::Phase::Started;
        postBeforeNavigate2(page_->url(), nav_.id, false);
    }
}

void WebEngineBackend::onLoadFinished()
{
    // The engine's load signals come queued: one delivered while the engine is
    // loading again belongs to an earlier load.
    if (nav_.phase == Navigation::Phase::Idle || nav_.phase == Navigation::Phase::Finishing) return;
    if (page_->isLoading()) return;
    nav_.phase = Navigation::Phase::Finishing;
    confirmDocument(nav_.id);
}

void WebEngineBackend::confirmDocument(std::uint64_t navigationId)
{
    // The document the load ended in is asked for its identity: announcements of
    // documents travel apart from the load signals and may come late, and a ping
    // sent now runs in the document the load committed (or a later one).
    const QPointer<WebEngineBackend> self(this);
    auto answered = std::make_shared<bool>(false);
    page_->runJavaScript(scripts::pingSource(), scripts::kWorldId,
                         [self, navigationId, answered](const QVariant& result) {
                             const EngineCallback inEngine;
                             if (*answered || !self) return;
                             *answered = true;
                             // Any answer, even from a document without the module yet,
                             // shows a living renderer.
                             if (result.isValid()) self->bridge_->rendererAnswered();
                             self->finishNavigation(navigationId, scripts::docIdFromPing(result));
                         });
    QTimer::singleShot(kConfirmTimeout, this, [this, navigationId, answered] {
        if (*answered) return;
        *answered = true;
        finishNavigation(navigationId, {});
    });
}

void WebEngineBackend::finishNavigation(std::uint64_t navigationId, const QString& docId)
{
    if (navigationId != nav_.id || nav_.phase != Navigation::Phase::Finishing) return;
    qCDebug(lcNavigation) << "finish" << navigationId << docId << page_->url();
    if (nav_.endOfSuperseded) {
        nav_.endOfSuperseded = false;
        nav_.superseded.clear();
        // The replaced load ended: this navigation is still to come, or its document
        // is there but still loading. Either way it ends once its own document has
        // loaded, or with the engine's own end.
        qCDebug(lcNavigation) << "the end of the replaced load; waiting for" << nav_.url;
        nav_.phase = Navigation::Phase::Started;
        nav_.awaitingOwnDocument = true;
        // The engine may report no end of its own for it: then its document is
        // asked until it has loaded, and the wait is bounded all the same.
        QTimer::singleShot(kOwnDocumentTimeout, this, [this, navigationId] {
            if (navigationId == nav_.id && nav_.awaitingOwnDocument) endAwaitedNavigation(navigationId, {});
        });
        awaitOwnDocument(navigationId);
        return;
    }
    if (!docId.isEmpty()) {
        noteDocumentRenderer();
        bridge_->documentAnnounced(docId);
        bridge_->hasDocument = true;
        // The document asked for, while the engine's address still names another
        // (an error page's own address is not the page's).
        if (isAskedForDocument(docId) && announcedUrl_ != page_->url()) shownUrl_ = announcedUrl_;
    } else {
        bridge_->documentUnknown();
    }
    const Navigation done = std::exchange(nav_, Navigation{});
    lastFinishedUrl_ = done.url;
    const QUrl shown = shownUrl();
    deliver([this, done, shown = shown.isEmpty() ? done.url : shown] { raiseCompletion(done, shown); });
}

void WebEngineBackend::raiseCompletion(const Navigation& done, const QUrl& shown)
{
    bridge_->readyState = com::READYSTATE_COMPLETE;
    if (!sink_) return;
    com::VARIANT vUrl = urlVariant(shown);
    const Delivering delivering(this);
    if (!done.completed2) sink_->NavigateComplete2(topDispatch(), &vUrl);
    if (done.errorCode != 0 && delivering.backendAlive() && sink_) {
        com::VARIANT failedUrl = urlVariant(done.url);
        com::VARIANT target = com::VARIANT::Str({});
        com::VARIANT status = com::VARIANT::I4(done.errorCode);
        com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
        sink_->NavigateError(topDispatch(), &failedUrl, &target, &status, &cancel);
    }
    if (delivering.backendAlive() && sink_) sink_->DocumentComplete(topDispatch(), &vUrl);
}

void WebEngineBackend::awaitOwnDocument(std::uint64_t navigationId)
{
    // A load under way in the engine ends with a report of its own.
    if (navigationId != nav_.id || !nav_.awaitingOwnDocument || page_->isLoading()) return;
    const QPointer<WebEngineBackend> self(this);
    page_->runJavaScript(scripts::loadedPingSource(), scripts::kWorldId, [self, navigationId](const QVariant& result) {
        const EngineCallback inEngine;
        if (!self || navigationId != self->nav_.id || !self->nav_.awaitingOwnDocument) return;
        const QString docId = scripts::docIdFromPing(result);
        if (self->isAskedForDocument(docId)) {
            self->endAwaitedNavigation(navigationId, docId);
            return;
        }
        QTimer::singleShot(kOwnDocumentPoll, self, [self, navigationId] { self->awaitOwnDocument(navigationId); });
    });
}

void WebEngineBackend::endAwaitedNavigation(std::uint64_t navigationId, const QString& docId)
{
    nav_.awaitingOwnDocument = false;
    nav_.phase = Navigation::Phase::Finishing;
    finishNavigation(navigationId, docId);
}

void WebEngineBackend::noteDocumentRenderer()
{
    if (const qint64 pid = page_->renderProcessPid(); pid != 0) documentPid_ = pid;
}

void WebEngineBackend::onRendererTerminated()
{
    const EngineCallback inEngine;
    const qint64 live = page_->renderProcessPid();
    qCDebug(lcNavigation) << "renderer ended; the page's renderer now" << live << "the document's" << documentPid_;
    // The notice may come after a successor has taken the page over (or has
    // already sent its document): then it is not this page's renderer that ended.
    if ((live != 0 && processIsRunning(live)) || (documentPid_ != 0 && processIsRunning(documentPid_))) {
        bridge_->failPendingOfEndedRenderer();
        return;
    }
    bridge_->rendererTerminated();
    documentPid_ = 0;
    // The renderer of the page being left ended before the new page committed
    // (it was stuck and ended for it, or it crashed or was killed just before):
    // the navigation goes on in a new renderer, once.
    const bool inFlight = nav_.phase == Navigation::Phase::Requested || nav_.phase == Navigation::Phase::Started;
    if (inFlight && !nav_.completed2 && !nav_.restarted) {
        restartLoad();
        return;
    }
    if (nav_.phase != Navigation::Phase::Idle) {
        nav_.phase = Navigation::Phase::Finishing;
        finishNavigation(nav_.id, {});
    } else {
        setReadyState(com::READYSTATE_COMPLETE);
    }
    deliver([this] {
        if (sink_) sink_->RendererTerminated();
    });
}

void WebEngineBackend::endStuckRenderer()
{
    const qint64 pid = page_->renderProcessPid();
    qCDebug(lcNavigation) << "ending the stuck renderer" << pid;
    // Safe: the pid is the one the engine reports for this control's page, and the
    // process is checked to be a renderer that this process started. Renderers are
    // never shared between profiles, and every control has a profile of its own,
    // so nothing but this control's pages runs in it.
    if (pid > 0 && isOwnRenderer(pid) && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0) {
        // Should the engine not report the death, the load is not held for ever.
        QTimer::singleShot(kConfirmTimeout, this, [this, id = nav_.id] {
            if (id == nav_.id && nav_.loadAfterDeath) restartLoad();
        });
        return;
    }
    // Nothing to end: load at once rather than wait for a death that won't come.
    if (nav_.loadAfterDeath) restartLoad();
}

void WebEngineBackend::restartLoad()
{
    // The same navigation, started again; its BeforeNavigate2 has been raised.
    nav_.restarted = true;
    nav_.loadAfterDeath = false;
    nav_.ownRequest = true;
    loadPage(nav_.url);
}

void WebEngineBackend::loadPage(const QUrl& url)
{
    // A view never shown has never been laid out: it still has the size it was
    // made with (100 by 30), and its page would be laid out for that width, slowly
    // for a long page and unlike the page the control shows. It takes the size of
    // the control it fills.
    if (!view_->isVisible()) {
        if (const QWidget* parent = view_->parentWidget()) view_->setGeometry(parent->contentsRect());
    }
    page_->load(url);
    keepPageVisible();
}

void WebEngineBackend::keepPageVisible()
{
    // Only a page the engine has set up takes this: before its first load the
    // engine would set it up itself, hidden, after the view's own visibility.
    if (!page_->isVisible()) page_->setVisible(true);
}

void WebEngineBackend::watchForBusyRenderer(std::uint64_t navigationId)
{
    // A renderer stuck in a script takes no new page of its site and never lets
    // the old one go. If it cannot even answer a ping while the new page has not
    // committed, it is ended and the load goes on in a new one.
    auto answered = std::make_shared<bool>(false);
    page_->runJavaScript(QStringLiteral("0"), scripts::kWorldId, [answered](const QVariant&) { *answered = true; });
    QTimer::singleShot(kBusyRendererGrace, this, [this, navigationId, answered] {
        if (*answered || navigationId != nav_.id || nav_.completed2 || nav_.loadAfterDeath || nav_.restarted ||
            nav_.phase == Navigation::Phase::Idle || nav_.phase == Navigation::Phase::Finishing) {
            return;
        }
        nav_.loadAfterDeath = true;
        endStuckRenderer();
    });
}

void WebEngineBackend::onDownloadRefused()
{
    // The page that asked for the download stays, and the navigation that became
    // the download has ended, unless the page has gone on to load something else.
    if (nav_.phase == Navigation::Phase::Idle || nav_.phase == Navigation::Phase::Finishing || page_->isLoading()) {
        return;
    }
    nav_.phase = Navigation::Phase::Finishing;
    confirmDocument(nav_.id);
}

DialogAnswer WebEngineBackend::pageDialog(const PageDialog& dialog)
{
    const Delivering delivering(this);
    if (sink_) {
        if (auto answer = sink_->PageDialogOpened(dialog)) return *answer;
        if (!delivering.backendAlive()) return {};
    }
    if (dialogPolicy_.mode == DialogPolicy::Mode::ShowToPerson && view_) return showDialog(dialog);
    switch (dialog.kind) {
    case DialogKind::Confirm: return {dialogPolicy_.acceptConfirm, {}};
    case DialogKind::BeforeUnload: return {dialogPolicy_.leavePage, {}};
    case DialogKind::Alert:
    case DialogKind::Prompt: break;
    }
    return {};
}

DialogAnswer WebEngineBackend::showDialog(const PageDialog& dialog)
{
    // The renderer waits for the answer, so calls into the page cannot be answered
    // meanwhile: the bridge fails them at once instead of letting them time out.
    bridge_->setDialogOpen(true);
    const QPointer<WebEngineBackend> alive(this);
    QWidget* parent = view_->window();
    const QString title = QString::fromStdU16String(dialog.origin);
    const QString message = QString::fromStdU16String(dialog.message);
    DialogAnswer answer;
    if (dialog.kind == DialogKind::Prompt) {
        QPointer<QInputDialog> box = new QInputDialog(parent);
        box->setWindowModality(Qt::WindowModal);
        box->setWindowTitle(title);
        box->setLabelText(message);
        box->setTextValue(QString::fromStdU16String(dialog.defaultText));
        const int result = box->exec();
        if (box) {
            answer = {result == QDialog::Accepted, box->textValue().toStdU16String()};
            delete box.data();
        }
    } else {
        QPointer<QMessageBox> box = new QMessageBox(parent);
        box->setWindowModality(Qt::WindowModal);
        box->setWindowTitle(title);
        box->setText(message);
        box->setTextFormat(Qt::PlainText);
        if (dialog.kind == DialogKind::Alert) {
            box->setIcon(QMessageBox::Information);
            box->setStandardButtons(QMessageBox::Ok);
        } else {
            box->setIcon(QMessageBox::Question);
            box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        }
        const int result = box->exec();
        if (box) {
            answer.accept = dialog.kind != DialogKind::Alert && result == QMessageBox::Ok;
            delete box.data();
        }
    }
    if (alive) bridge_->setDialogOpen(false);
    return answer;
}

}  // namespace browser
