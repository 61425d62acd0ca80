#include <navorin/webengine/WebEngineBackend.h>

#include "browser/webengine/DomNode.h"
#include "browser/webengine/DownloadRefusal.h"
#include "browser/webengine/EngineCallback.h"
#include "browser/webengine/EnginePage.h"
#include "browser/webengine/LocalFilePolicy.h"
#include "browser/webengine/LocalFileScheme.h"
#include "browser/webengine/Messages.h"
#include "browser/webengine/NavigationTrace.h"
#include "browser/webengine/NavigationTracker.h"
#include "browser/webengine/PageBridge.h"
#include "browser/webengine/PageScripts.h"
#include "browser/webengine/PrintCommands.h"
#include "browser/webengine/ProfileFolder.h"
#include "browser/webengine/WebBrowserObject.h"
#include "browser/webengine/WebEngineBackendPrivate.h"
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

// How often events held back by a dialog shown inside the engine look again.
constexpr auto kHeldDeliveryPoll = std::chrono::milliseconds(10);
// The shortest timer: events held back from an engine callback are raised on a
// timer, not in a zero-time single shot, which Qt makes a queued call. A handler
// that waits for a page runs an event loop inside whatever raised it, and under
// the GLib dispatcher a loop inside a queued call leaves the events queued behind
// that call undelivered, the engine's own pending work among them.
constexpr auto kHeldDeliveryDelay = std::chrono::milliseconds(1);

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

WebEngineBackendPrivate::WebEngineBackendPrivate(QWidget* viewParent)
    : bridge_(std::make_shared<PageBridge>(randomToken())),
      browser_(com::MakeCom<WebBrowserObject>(this)),
      trackerHost_(std::make_unique<TrackerHost>(*this)),
      tracker_(std::make_unique<NavigationTracker>(*trackerHost_))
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

    QWebEngineScript module;
    module.setName(QStringLiteral("navorin"));
    module.setSourceCode(scripts::installSource(bridge_->token()));
    module.setInjectionPoint(QWebEngineScript::DocumentCreation);
    module.setWorldId(scripts::kWorldId);
    module.setRunsOnSubFrames(true);
    page_->scripts().insert(module);

    LocalFilePolicy::install(page_);

    connect(page_, &QWebEnginePage::loadingChanged, this, &WebEngineBackendPrivate::onLoadingChanged);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, &WebEngineBackendPrivate::onRendererTerminated);
    connect(page_, &QWebEnginePage::urlChanged, this, [this] { tracker_->engineUrlChanged(); });
    // Queued: the engine is still waiting for the answer while the signal runs.
    connect(downloads_, &DownloadRefusal::refused, this, &WebEngineBackendPrivate::onDownloadRefused,
            Qt::QueuedConnection);
}

WebEngineBackendPrivate::~WebEngineBackendPrivate()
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

QWidget* WebEngineBackendPrivate::view() const { return view_.data(); }

com::ComPtr<com::IWebBrowser2> WebEngineBackendPrivate::browser() const
{
    return com::ComPtr<com::IWebBrowser2>(browser_);
}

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
    drain();
    if (!alive) return com::S_OK;
    const std::optional<bool> cancelled = sendBeforeNavigate2(target);
    if (!cancelled) return com::S_OK;
    tracker_->navigate(target, *cancelled, bridge_->rendererHung());
    settle();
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
    return shownUrl().toString().toStdU16String();
}

// What the navigation tracker is told to do, done on the engine and the page.
class WebEngineBackendPrivate::TrackerHost final : public NavigationTracker::Host {
public:
    explicit TrackerHost(WebEngineBackendPrivate& backend) : b_(backend) {}

    bool engineLoading() const override { return b_.page_->isLoading(); }
    QUrl engineUrl() const override { return b_.page_->url(); }
    void setReadyState(int state) override { b_.setReadyState(state); }
    void deliver(const NavigationEvent& event) override
    {
        b_.deliveries_.emplace_back([backend = &b_, event] { backend->raise(event); });
    }
    void navigationEnded(std::uint64_t navigation, NavigationEnd how) override
    {
        qCDebug(lcNavigation) << "navigation" << navigation << "ended" << static_cast<int>(how);
    }
    void load(const QUrl& url) override { b_.loadPage(url); }
    void stopLoad() override { b_.page_->triggerAction(QWebEnginePage::Stop); }
    bool endRenderer() override { return b_.endStuckRenderer(); }
    void ask(const DocumentAsk& ask) override { b_.ask(ask); }
    void startTimer(const NavigationTimer& timer, std::chrono::milliseconds after) override
    {
        QTimer::singleShot(after, &b_, [backend = &b_, timer] {
            backend->tracker_->timerFired(timer);
            backend->settle();
        });
    }
    bool showDocument(const QString& docId) override
    {
        b_.noteDocumentRenderer();
        const bool fresh = b_.bridge_->documentAnnounced(docId);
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

QUrl WebEngineBackendPrivate::shownUrl() const { return tracker_->shownUrl(); }

std::optional<bool> WebEngineBackendPrivate::sendBeforeNavigate2(const QUrl& url)
{
    com::VARIANT vUrl = urlVariant(url);
    com::VARIANT flags = com::VARIANT::I4(0);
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

void WebEngineBackendPrivate::settle()
{
    // Handlers run where pages can answer them: at once, or once the engine's
    // callback on the stack has returned.
    if (deliveries_.empty()) return;
    if (EngineCallback::active()) {
        postDrain();
    } else {
        drain();
    }
}

void WebEngineBackendPrivate::setReadyState(int state)
{
    // The state a handler sees is the one its event left.
    if (deliveries_.empty()) {
        tracker_->readyStateReached(state);
    } else {
        deliveries_.emplace_back([this, state] { tracker_->readyStateReached(state); });
    }
}

void WebEngineBackendPrivate::postDrain()
{
    if (drainPosted_) return;
    drainPosted_ = true;
    QTimer::singleShot(kHeldDeliveryDelay, this, [this] {
        drainPosted_ = false;
        drain();
    });
}

void WebEngineBackendPrivate::drain()
{
    // Handlers may wait inside, and events raised meanwhile are delivered in there,
    // in order, as the control's events arrive while messages are processed.
    const QPointer<WebEngineBackendPrivate> alive(this);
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

void WebEngineBackendPrivate::raise(const NavigationEvent& event)
{
    tracker_->raising(event);
    switch (event.kind) {
    case NavigationEvent::Kind::BeforeNavigate2: {
        const std::optional<bool> cancelled = sendBeforeNavigate2(event.url);
        if (!cancelled) return;
        // Raised from drain(), which goes on to whatever the answer queued.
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

bool WebEngineBackendPrivate::navigationRequested(const QUrl& url, bool isMainFrame, bool isRedirect)
{
    qCDebug(lcNavigation) << "request" << url << isMainFrame << isRedirect << "state" << tracker_->readyState();
    // A subframe's navigation is reported once its document has loaded (see
    // frameLoaded): only then are both its start and its end known.
    if (!isMainFrame) return true;
    tracker_->navigationRequested(url, isRedirect);
    settle();
    return true;
}

bool WebEngineBackendPrivate::consoleMessage(const QString& message)
{
    const QString& token = bridge_->token();
    if (!message.startsWith(token)) return false;
    const auto doc = QJsonDocument::fromJson(message.mid(token.size()).toUtf8()).object();
    const QString event = doc.value(QStringLiteral("e")).toString();
    const QString docId = doc.value(QStringLiteral("doc")).toString();
    if (event == kAnnounceDocument) {
        bridge_->rendererAnswered();
        noteDocumentRenderer();
        tracker_->documentCreated(docId, QUrl(doc.value(QStringLiteral("url")).toString()));
    } else if (event == kAnnounceDocumentLoaded) {
        tracker_->documentLoaded(docId, doc.value(QStringLiteral("status")).toInt());
    } else if (event == kAnnounceFrameLoad) {
        const QUrl frame(doc.value(QStringLiteral("url")).toString());
        tracker_->frameLoaded(LocalFileScheme::reported(frame).toString());
    }
    settle();
    return true;
}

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
    settle();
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
        self->settle();
    });
}

void WebEngineBackendPrivate::noteDocumentRenderer()
{
    if (const qint64 pid = page_->renderProcessPid(); pid != 0) documentPid_ = pid;
}

void WebEngineBackendPrivate::onRendererTerminated()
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
    tracker_->rendererEnded();
    settle();
}

bool WebEngineBackendPrivate::endStuckRenderer()
{
    const qint64 pid = page_->renderProcessPid();
    qCDebug(lcNavigation) << "ending the stuck renderer" << pid;
    // Safe: the pid is the one the engine reports for this control's page, and the
    // process is checked to be a renderer that this process started. Renderers are
    // never shared between profiles, and every control has a profile of its own,
    // so nothing but this control's pages runs in it.
    return pid > 0 && isOwnRenderer(pid) && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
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
    settle();
}

DialogAnswer WebEngineBackendPrivate::pageDialog(const PageDialog& dialog)
{
    const Delivering delivering(this, &WebEngineBackendPrivate::delivering_);
    if (sink_) {
        if (auto answer = sink_->PageDialogOpened(dialog)) return *answer;
        if (!delivering.ownerAlive()) return {};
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

DialogAnswer WebEngineBackendPrivate::showDialog(const PageDialog& dialog)
{
    // The renderer waits for the answer, so calls into the page cannot be answered
    // meanwhile: the bridge fails them at once instead of letting them time out.
    bridge_->setDialogOpen(true);
    const QPointer<WebEngineBackendPrivate> alive(this);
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

// A program allocates the class itself: everything else lives behind d_.
static_assert(sizeof(WebEngineBackend) == sizeof(QObject) + sizeof(BrowserEngine) + sizeof(void*));

WebEngineBackend::WebEngineBackend(QWidget* viewParent) : d_(std::make_unique<WebEngineBackendPrivate>(viewParent)) {}

// The private part goes first, while this object is still whole.
WebEngineBackend::~WebEngineBackend() = default;

QWidget* WebEngineBackend::view() { return d_->view(); }

com::ComPtr<com::IWebBrowser2> WebEngineBackend::browser() { return d_->browser(); }

void WebEngineBackend::setEventSink(EngineEvents* sink) { d_->setEventSink(sink); }

void WebEngineBackend::deliverPendingEvents() { d_->drain(); }

void WebEngineBackend::setDialogPolicy(const DialogPolicy& policy) { d_->setDialogPolicy(policy); }

DialogPolicy WebEngineBackend::dialogPolicy() const { return d_->dialogPolicy(); }

void WebEngineBackend::setCallTimeout(std::chrono::milliseconds timeout) { d_->setCallTimeout(timeout); }

std::chrono::milliseconds WebEngineBackend::callTimeout() const { return d_->callTimeout(); }

void WebEngineBackend::invalidateCaches() { d_->invalidateCaches(); }

std::uint64_t WebEngineBackend::roundTrips() const { return d_->roundTrips(); }

QWebEnginePage* WebEngineBackend::page() const { return d_->page(); }

}  // namespace browser
