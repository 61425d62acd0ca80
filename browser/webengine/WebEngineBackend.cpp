#include "browser/webengine/WebEngineBackend.h"

#include "browser/com/ErrorInfo.h"
#include "browser/webengine/DomNode.h"
#include "browser/webengine/DownloadRefusal.h"
#include "browser/webengine/EnginePage.h"
#include "browser/webengine/PageBridge.h"
#include "browser/webengine/PageScripts.h"
#include "browser/webengine/PrintCommands.h"
#include "browser/webengine/WebBrowserObject.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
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
            excepInfo->bstrDescription = u"A frame has no readable properties.";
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

}  // namespace

WebEngineBackend::WebEngineBackend(QWidget* viewParent)
    : bridge_(std::make_shared<PageBridge>(randomToken())), browser_(com::MakeCom<WebBrowserObject>(this))
{
    // No storage name: an off-the-record profile, nothing written to disk.
    profile_ = new QWebEngineProfile(static_cast<QObject*>(nullptr));
    page_ = new EnginePage(profile_, this);
    downloads_ = new DownloadRefusal(profile_, page_);
    view_ = new QWebEngineView(viewParent);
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

    connect(page_, &QWebEnginePage::loadStarted, this, &WebEngineBackend::onLoadStarted);
    connect(page_, &QWebEnginePage::loadFinished, this, &WebEngineBackend::onLoadFinished);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, &WebEngineBackend::onRendererTerminated);
    // Queued: the engine is still waiting for the answer while the signal runs.
    connect(downloads_, &DownloadRefusal::refused, this, &WebEngineBackend::onDownloadRefused, Qt::QueuedConnection);
    QCoreApplication::instance()->installEventFilter(this);
}

WebEngineBackend::Delivering::Delivering(WebEngineBackend* backend) : backend_(backend) { ++backend->delivering_; }

WebEngineBackend::Delivering::~Delivering()
{
    if (backend_) --backend_->delivering_;
}

WebEngineBackend::~WebEngineBackend()
{
    QCoreApplication::instance()->removeEventFilter(this);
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

void WebEngineBackend::setCallTimeout(std::chrono::milliseconds timeout)
{
    bridge_->setTimeout(timeout);
    print_->setTimeout(timeout);
}

std::chrono::milliseconds WebEngineBackend::callTimeout() const { return bridge_->timeout(); }

void WebEngineBackend::invalidateCaches() { bridge_->invalidateCaches(); }

std::uint64_t WebEngineBackend::roundTrips() const { return bridge_->roundTrips(); }

QWebEnginePage* WebEngineBackend::page() const { return page_; }

bool WebEngineBackend::eventFilter(QObject*, QEvent*)
{
    // Any event may run code that changes the page, so what was read before it is
    // no longer trusted.
    bridge_->noteEventDelivered();
    return false;
}

com::IDispatch* WebEngineBackend::topDispatch() const
{
    return static_cast<com::IDispatch*>(static_cast<com::IWebBrowser2*>(browser_.get()));
}

com::HRESULT WebEngineBackend::navigate(const com::BSTR& url)
{
    const QString text = QString::fromStdU16String(url).trimmed();
    if (text.isEmpty()) return com::Fail(com::E_INVALIDARG, u"The address is empty.", u"WebBrowser");
    const QUrl target = addressFromText(text);
    if (target.isEmpty()) {
        return com::Fail(com::E_INVALIDARG,
                         QStringLiteral("\"%1\" is not a valid address.").arg(text).toStdU16String(), u"WebBrowser");
    }
    bridge_->readyState = com::READYSTATE_LOADING;
    page_->load(target);
    return com::S_OK;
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
                QStringLiteral("The command %1 with option %2 is not supported.")
                    .arg(static_cast<int>(cmdID))
                    .arg(static_cast<int>(option))
                    .toStdU16String(),
                u"WebBrowser");
}

com::READYSTATE WebEngineBackend::readyState() const { return static_cast<com::READYSTATE>(bridge_->readyState); }

com::ComPtr<com::IDispatch> WebEngineBackend::document() const
{
    if (!bridge_->hasDocument) return {};
    return DomNode::Dispatch(
        com::MakeCom<DomNode>(bridge_, NodeHandle{bridge_->generation(), 0, NodeKind::Document}));
}

bool WebEngineBackend::navigationRequested(const QUrl& url, bool isMainFrame)
{
    // A subframe's navigation is reported once its document has loaded (see
    // frameLoaded): only then are both its start and its end known.
    if (!isMainFrame) return true;
    com::VARIANT vUrl = urlVariant(url);
    com::VARIANT flags = com::VARIANT::I4(0);
    com::VARIANT target = com::VARIANT::Str({});
    com::VARIANT postData;
    com::VARIANT headers = com::VARIANT::Str({});
    com::VARIANT_BOOL cancel = com::VARIANT_FALSE;
    if (sink_) {
        const Delivering delivering(this);
        sink_->BeforeNavigate2(topDispatch(), &vUrl, &flags, &target, &postData, &headers, &cancel);
        if (!delivering.backendAlive()) return false;
    }
    if (cancel != com::VARIANT_FALSE) {
        // A refused load has ended, document or not; a waiter for it must not wait on.
        if (bridge_->readyState < com::READYSTATE_INTERACTIVE) bridge_->readyState = com::READYSTATE_COMPLETE;
        return false;
    }
    navigation_ = Navigation::Requested;
    bridge_->readyState = com::READYSTATE_LOADING;
    return true;
}

bool WebEngineBackend::consoleMessage(const QString& message)
{
    const QString& token = bridge_->token();
    if (!message.startsWith(token)) return false;
    const auto doc = QJsonDocument::fromJson(message.mid(token.size()).toUtf8()).object();
    const QString event = doc.value(QStringLiteral("e")).toString();
    if (event == QStringLiteral("doc")) {
        topDocumentCreated(doc.value(QStringLiteral("doc")).toString());
    } else if (event == QStringLiteral("frameload")) {
        frameLoaded(doc.value(QStringLiteral("url")).toString());
    }
    return true;
}

void WebEngineBackend::onLoadStarted()
{
    bridge_->rendererRecovering();
    if (bridge_->readyState > com::READYSTATE_LOADING) bridge_->readyState = com::READYSTATE_LOADING;
}

void WebEngineBackend::topDocumentCreated(const QString& docId)
{
    bridge_->documentAnnounced(docId);
    bridge_->hasDocument = true;
    if (bridge_->readyState < com::READYSTATE_INTERACTIVE) bridge_->readyState = com::READYSTATE_INTERACTIVE;
    if (navigation_ == Navigation::Requested) {
        navigation_ = Navigation::Committed;
        if (sink_) {
            com::VARIANT url = urlVariant(page_->url());
            const Delivering delivering(this);
            sink_->NavigateComplete2(topDispatch(), &url);
        }
    }
}

void WebEngineBackend::frameLoaded(const QString& url)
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

void WebEngineBackend::onLoadFinished(bool)
{
    bridge_->hasDocument = true;
    bridge_->readyState = com::READYSTATE_COMPLETE;
    completeNavigation(page_->url());
}

void WebEngineBackend::onRendererTerminated()
{
    bridge_->rendererTerminated();
    bridge_->readyState = com::READYSTATE_COMPLETE;
    completeNavigation(page_->url());
    if (sink_) {
        const Delivering delivering(this);
        sink_->RendererTerminated();
    }
}

void WebEngineBackend::onDownloadRefused()
{
    // The page that asked for the download stays, and the navigation that became
    // the download has ended, unless the page has gone on to load something else.
    if (navigation_ == Navigation::None || page_->isLoading()) return;
    bridge_->readyState = com::READYSTATE_COMPLETE;
    completeNavigation(page_->url());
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
    bridge_->setDialogOpen(false);
    return answer;
}

void WebEngineBackend::completeNavigation(const QUrl& url)
{
    const Navigation was = std::exchange(navigation_, Navigation::None);
    if (was == Navigation::None || !sink_) return;
    com::VARIANT vUrl = urlVariant(url);
    const Delivering delivering(this);
    if (was == Navigation::Requested) sink_->NavigateComplete2(topDispatch(), &vUrl);
    if (delivering.backendAlive() && sink_) sink_->DocumentComplete(topDispatch(), &vUrl);
}

}  // namespace browser
