#include "browser/webengine/WebEngineBackendPrivate.h"

#include "browser/webengine/DomNode.h"
#include "browser/webengine/DownloadRefusal.h"
#include "browser/webengine/EngineCallback.h"
#include "browser/webengine/LocalFilePolicy.h"
#include "browser/webengine/LocalFileScheme.h"
#include "browser/webengine/Messages.h"
#include "browser/webengine/NavigationTrace.h"
#include "browser/webengine/NavigationTracker.h"
#include "browser/webengine/PageBridge.h"
#include "browser/webengine/PageDialogs.h"
#include "browser/webengine/PageScripts.h"
#include "browser/webengine/PrintCommands.h"
#include "browser/webengine/ProfileFolder.h"
#include "browser/webengine/TrackerHost.h"
#include <navorin/com/ErrorInfo.h>
#include <navorin/webengine/WebEngineBackend.h>

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <array>

namespace browser {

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

WebEngineBackendPrivate::WebEngineBackendPrivate(QWidget* viewParent)
    : bridge_(std::make_shared<PageBridge>(randomToken())),
      browser_(com::MakeCom<WebBrowserObject>(static_cast<WebBrowserObject::Host*>(this))),
      trackerHost_(std::make_unique<TrackerHost>(*this)),
      tracker_(std::make_unique<NavigationTracker>(*trackerHost_)),
      events_([] { return !EngineCallback::active(); }),
      console_(bridge_->token(), *this)
{
    // Only the first control of a program that did not prepare the process can still
    // register it; later ones find it there or go without.
    LocalFileScheme::registerScheme();
    // Its end is the download refusal's.
    auto* profile = ProfileFolder::makeProfile();
    if (!profile) profile = new QWebEngineProfile(static_cast<QObject*>(nullptr));
    page_ = new EnginePage(profile, this);
    downloads_ = new DownloadRefusal(profile, page_);
    view_ = new AutomationView(viewParent);
    view_->setPage(page_);
    bridge_->attach(page_);
    print_ = new PrintCommands(view_.data(), this);
    dialogs_ = std::make_unique<PageDialogs>(*bridge_, view_.data());

    QWebEngineScript module;
    module.setName(QStringLiteral("navorin"));
    module.setSourceCode(scripts::installSource(bridge_->token()));
    module.setInjectionPoint(QWebEngineScript::DocumentCreation);
    module.setWorldId(scripts::kWorldId);
    module.setRunsOnSubFrames(true);
    page_->scripts().insert(module);

    LocalFilePolicy::install(page_);

    connect(page_, &QWebEnginePage::loadingChanged, this, &WebEngineBackendPrivate::onLoadingChanged);
    renderer_ = std::make_unique<RendererWatch>(page_, static_cast<RendererWatch::Host&>(*this));
    held_ = std::make_unique<HeldNavigations>(static_cast<HeldNavigations::Host&>(*this), bridge_);
    connect(page_, &QWebEnginePage::urlChanged, this, [this] { tracker_->engineUrlChanged(); });
    // Queued: the engine is still waiting for the answer while the signal runs.
    connect(downloads_, &DownloadRefusal::refused, this, &WebEngineBackendPrivate::onDownloadRefused,
            Qt::QueuedConnection);
}

WebEngineBackendPrivate::~WebEngineBackendPrivate()
{
    sink_ = nullptr;
    browser_->detach();
    page_->detach();
    bridge_->detach();
    disconnect(page_, nullptr, this, nullptr);
    renderer_.reset();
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

WebEngineBackendPrivate& WebEngineBackendPrivate::of(const WebEngineBackend& backend) { return *backend.d_; }

QWidget* WebEngineBackendPrivate::view() const { return view_.data(); }

com::ComPtr<com::IWebBrowser2> WebEngineBackendPrivate::browser() const
{
    return com::ComPtr<com::IWebBrowser2>(browser_);
}

void WebEngineBackendPrivate::setDialogPolicy(const DialogPolicy& policy) { dialogs_->setPolicy(policy); }

DialogPolicy WebEngineBackendPrivate::dialogPolicy() const { return dialogs_->policy(); }

void WebEngineBackendPrivate::setCallTimeout(std::chrono::milliseconds timeout)
{
    bridge_->setTimeout(timeout);
    print_->setTimeout(timeout);
}

std::chrono::milliseconds WebEngineBackendPrivate::callTimeout() const { return bridge_->timeout(); }

void WebEngineBackendPrivate::invalidateCaches() { bridge_->invalidateCaches(); }

std::uint64_t WebEngineBackendPrivate::roundTrips() const { return bridge_->roundTrips(); }

QWebEnginePage* WebEngineBackendPrivate::page() const { return page_; }

com::IDispatch* WebEngineBackendPrivate::topDispatch() const
{
    return static_cast<com::IDispatch*>(static_cast<com::IWebBrowser2*>(browser_.get()));
}

com::HRESULT WebEngineBackendPrivate::navigate(const com::BSTR& url)
{
    const QString text = QString::fromStdU16String(url).trimmed();
    if (text.isEmpty()) return com::Fail(com::E_INVALIDARG, messages::kAddressEmpty, messages::kSourceWebBrowser);
    const QUrl target = addressFromText(text);
    if (target.isEmpty()) {
        return com::Fail(com::E_INVALIDARG, QString::fromUtf16(messages::kAddressInvalid).arg(text).toStdU16String(),
                         messages::kSourceWebBrowser);
    }
    if (target.isLocalFile() && !LocalFilePolicy::isRegularFileOrFolder(target.toLocalFile())) {
        return com::Fail(com::E_ACCESSDENIED,
                         QString::fromUtf16(messages::kNotAFileOrFolder).arg(target.toLocalFile()).toStdU16String(),
                         messages::kSourceWebBrowser);
    }
    qCDebug(lcNavigation) << "navigate" << target << "state" << tracker_->readyState();
    if (EngineCallback::active()) {
        // From a page dialog's handler: BeforeNavigate2 could not be raised where its
        // handler may call into a page, and whoever waits for the load would wait
        // inside the engine's callback.
        return com::Fail(com::RPC_E_CANTCALLOUT_ININPUTSYNCCALL, messages::kInsideEngineCallback,
                         messages::kSourceWebBrowser);
    }
    // What was raised before comes first.
    const QPointer<WebEngineBackendPrivate> alive(this);
    events_.flush();
    if (!alive) return com::S_OK;
    const std::optional<bool> cancelled = sendBeforeNavigate2(target);
    if (!cancelled) return com::S_OK;
    tracker_->navigate(target, *cancelled, bridge_->rendererHung());
    events_.flush();
    return com::S_OK;
}

com::HRESULT WebEngineBackendPrivate::execWB(com::OLECMDID cmdID, com::OLECMDEXECOPT option)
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

com::READYSTATE WebEngineBackendPrivate::readyState() const
{
    return static_cast<com::READYSTATE>(tracker_->readyState());
}

com::ComPtr<com::IDispatch> WebEngineBackendPrivate::document() const
{
    if (!hasDocument_) return {};
    return DomNode::Dispatch(com::MakeCom<DomNode>(bridge_, NodeHandle{bridge_->generation(), 0, NodeKind::Document}));
}

com::BSTR WebEngineBackendPrivate::locationUrl() const
{
    if (!hasDocument_) return {};
    return tracker_->shownUrl().toString().toStdU16String();
}

std::optional<bool> WebEngineBackendPrivate::sendBeforeNavigate2(const QUrl& url, std::int32_t sent)
{
    com::VARIANT vUrl = urlVariant(url);
    com::VARIANT flags = com::VARIANT::I4(sent);
    com::VARIANT target = com::VARIANT::Str({});
    com::VARIANT postData;
    com::VARIANT headers = com::VARIANT::Str({});
    com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
    if (sink_) {
        const Delivering delivering(this, &WebEngineBackendPrivate::delivering_);
        sink_->BeforeNavigate2(topDispatch(), &vUrl, &flags, &target, &postData, &headers, &cancel);
        if (!delivering.ownerAlive()) return std::nullopt;
    }
    return cancel != com::VARIANT_FALSE;
}

void WebEngineBackendPrivate::raise(const NavigationEvent& event)
{
    tracker_->raising(event);
    switch (event.kind) {
    case NavigationEvent::Kind::BeforeNavigate2: {
        // The tracker raises it only after the fact: its request has gone.
        const std::optional<bool> cancelled = sendBeforeNavigate2(event.url, kNavigationRequestSent);
        if (!cancelled) return;
        // Raised from the queue, which goes on to whatever the answer queued.
        tracker_->beforeNavigate2Answered(event.navigation, *cancelled, event.cancellable);
        break;
    }
    case NavigationEvent::Kind::NavigateComplete2: {
        if (!sink_) return;
        com::VARIANT vUrl = urlVariant(event.url);
        const Delivering delivering(this, &WebEngineBackendPrivate::delivering_);
        sink_->NavigateComplete2(topDispatch(), &vUrl);
        break;
    }
    case NavigationEvent::Kind::Completed: raiseCompletion(event); break;
    case NavigationEvent::Kind::FrameLoaded: raiseFrameEvents(event.frameUrl); break;
    case NavigationEvent::Kind::RendererEnded:
        if (sink_) sink_->RendererTerminated();
        break;
    }
}

void WebEngineBackendPrivate::raiseCompletion(const NavigationEvent& done)
{
    if (!sink_) return;
    com::VARIANT vUrl = urlVariant(done.url);
    const Delivering delivering(this, &WebEngineBackendPrivate::delivering_);
    if (!done.completed2) sink_->NavigateComplete2(topDispatch(), &vUrl);
    if (done.errorCode != 0 && delivering.ownerAlive() && sink_) {
        com::VARIANT failedUrl = urlVariant(done.failedUrl);
        com::VARIANT target = com::VARIANT::Str({});
        com::VARIANT status = com::VARIANT::I4(done.errorCode);
        com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
        sink_->NavigateError(topDispatch(), &failedUrl, &target, &status, &cancel);
    }
    if (delivering.ownerAlive() && sink_) sink_->DocumentComplete(topDispatch(), &vUrl);
}

void WebEngineBackendPrivate::raiseFrameEvents(const QString& url)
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
    const Delivering delivering(this, &WebEngineBackendPrivate::delivering_);
    sink_->BeforeNavigate2(pDisp, &vUrl, &flags, &target, &postData, &headers, &cancel);
    if (delivering.ownerAlive() && sink_) sink_->NavigateComplete2(pDisp, &vUrl);
    if (delivering.ownerAlive() && sink_) sink_->DocumentComplete(pDisp, &vUrl);
}

bool WebEngineBackendPrivate::navigationRequested(const QUrl& url, bool isMainFrame, Request request)
{
    qCDebug(lcNavigation) << "request" << url << isMainFrame << static_cast<int>(request) << "state"
                          << tracker_->readyState();
    // A subframe's navigation is reported once its document has loaded (see
    // frameLoaded): only then are both its start and its end known.
    if (!isMainFrame) return true;
    // The engine calls a document's own replacement of itself (location.replace, a
    // change of address while it loads, a refresh) a redirect too: only one while
    // no document has come yet is the server's.
    if (request == Request::Redirect && !tracker_->awaitingDocument()) request = Request::Script;
    // The page's making again of one let go is that navigation's request, whatever
    // the engine calls it.
    if (held_->isRenavigation(url)) request = Request::Engine;
    if (request != Request::Engine && held_->hold(url, request)) {
        tracker_->requestHeld(url);
        events_.flush();
        return false;
    }
    tracker_->navigationRequested(url, request == Request::Redirect);
    events_.flush();
    return true;
}

void WebEngineBackendPrivate::submissionNoted(const QString& docId, const QUrl& url, bool post)
{
    held_->submissionNoted(docId, url, post);
}

std::optional<bool> WebEngineBackendPrivate::raiseBeforeNavigate2(const QUrl& url) { return sendBeforeNavigate2(url); }

void WebEngineBackendPrivate::answered(const QUrl& url, bool cancelled)
{
    tracker_->navigate(url, cancelled, false, true);
}

void WebEngineBackendPrivate::notMade()
{
    tracker_->pageNavigationLost();
    events_.flush();
}

void WebEngineBackendPrivate::post(std::function<void()> act) { events_.post(std::move(act)); }

bool WebEngineBackendPrivate::consoleMessage(const QString& message)
{
    if (!console_.read(message)) return false;
    events_.flush();
    return true;
}

void WebEngineBackendPrivate::documentCreated(const QString& docId, const QUrl& url)
{
    bridge_->rendererAnswered();
    renderer_->noteDocumentRenderer();
    tracker_->documentCreated(docId, url);
}

void WebEngineBackendPrivate::documentLoaded(const QString& docId, int httpStatus)
{
    tracker_->documentLoaded(docId, httpStatus);
}

void WebEngineBackendPrivate::frameLoaded(const QString& url) { tracker_->frameLoaded(url); }

void WebEngineBackendPrivate::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    const EngineCallback inEngine;
    qCDebug(lcNavigation) << "loading" << info.status() << info.url() << info.errorCode() << "engine loading"
                          << page_->isLoading() << "state" << tracker_->readyState();
    EngineLoad status = EngineLoad::Started;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        keepPageVisible();
        status = EngineLoad::Started;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus: status = EngineLoad::Succeeded; break;
    case QWebEngineLoadingInfo::LoadFailedStatus: status = EngineLoad::Failed; break;
    case QWebEngineLoadingInfo::LoadStoppedStatus: status = EngineLoad::Stopped; break;
    }
    tracker_->engineLoad(status, info.url(), info.errorCode());
    events_.flush();
}

void WebEngineBackendPrivate::ask(const DocumentAsk& ask)
{
    const QPointer<WebEngineBackendPrivate> self(this);
    const QString source = ask.kind == DocumentAsk::Kind::Confirm  ? scripts::pingSource()
                           : ask.kind == DocumentAsk::Kind::Loaded ? scripts::loadedPingSource()
                                                                   : QStringLiteral("0");
    page_->runJavaScript(source, scripts::kWorldId, [self, ask](const QVariant& result) {
        const EngineCallback inEngine;
        if (!self) return;
        self->tracker_->answered(ask, scripts::docIdFromPing(result), result.isValid());
        self->events_.flush();
    });
}

void WebEngineBackendPrivate::formerRendererEnded() { bridge_->failPendingOfEndedRenderer(); }

void WebEngineBackendPrivate::pageRendererEnded()
{
    bridge_->rendererTerminated();
    tracker_->rendererEnded();
    events_.flush();
}

void WebEngineBackendPrivate::loadPage(const QUrl& url)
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

void WebEngineBackendPrivate::keepPageVisible()
{
    // Only a page the engine has set up takes this: before its first load the
    // engine would set it up itself, hidden, after the view's own visibility.
    if (!page_->isVisible()) page_->setVisible(true);
}

void WebEngineBackendPrivate::onDownloadRefused()
{
    tracker_->downloadRefused();
    events_.flush();
}

DialogAnswer WebEngineBackendPrivate::pageDialog(const PageDialog& dialog)
{
    const Delivering delivering(this, &WebEngineBackendPrivate::delivering_);
    if (sink_) {
        if (auto answer = sink_->PageDialogOpened(dialog)) return *answer;
        if (!delivering.ownerAlive()) return {};
    }
    return dialogs_->answer(dialog);
}

}  // namespace browser
