/*
 * Passes what the engine asks of a page (navigations, console messages, script dialogs) on to the
 * backend and returns its answer to the engine synchronously. The overrides that call the backend
 * first put an EngineCallback mark on the stack, so code reached from there can tell that waiting
 * for a page would hang. With no backend, navigations and dialogs are refused and console messages
 * take Qt's default path.
 */
#include "browser/webengine/EnginePage.h"

#include "browser/webengine/EngineCallback.h"
#include "browser/webengine/SandboxReport.h"

#include <QCoreApplication>
#include <QWebEngineSettings>

namespace browser {

EnginePage::EnginePage(QWebEngineProfile* profile, Host* backend) : QWebEnginePage(profile, nullptr), backend_(backend)
{
    // As a popup blocker: a script opens a window only from a person's click, and
    // that one is refused in createWindow.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // The pid is read afresh whenever a load finishes, failed loads included, because a navigation
    // can move the page to another renderer process.
    connect(this, &QWebEnginePage::loadFinished, this, [this] { ReportRendererSandbox(renderProcessPid()); });
}

QWebEnginePage* EnginePage::createWindow(WebWindowType) { return nullptr; }

bool EnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The mark needs a name: an unnamed temporary would be gone before the backend is called.
    const EngineCallback inEngine;
    using Request = Host::Request;
    // Typed, back/forward and reload navigations match no case below and stay Engine.
    Request request = Request::Engine;
    switch (type) {
    case NavigationTypeRedirect: request = Request::Redirect; break;
    case NavigationTypeLinkClicked: request = Request::Link; break;
    case NavigationTypeFormSubmitted: request = Request::Form; break;
    case NavigationTypeOther: request = Request::Script; break;
    default: break;
    }
    const bool accepted = backend_ && backend_->navigationRequested(url, isMainFrame, request);
    // Subframes leave this alone: DownloadRefusal reads it when a load stops, and a refused top
    // navigation starts no wait for a download.
    if (isMainFrame) lastTopNavigationRefused_ = !accepted;
    return accepted;
}

void EnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                          const QString& sourceID)
{
    const EngineCallback inEngine;
    // True from the backend means it has consumed the message, so it isn't logged as well.
    if (backend_ && backend_->consoleMessage(message)) return;
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

namespace {

std::u16string originText(const QUrl& origin)
{
    return origin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
        .toStdU16String();
}

}  // namespace

void EnginePage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    const EngineCallback inEngine;
    if (!backend_) return;
    backend_->pageDialog({DialogKind::Alert, msg.toStdU16String(), {}, originText(securityOrigin)});
}

bool EnginePage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    const EngineCallback inEngine;
    if (!backend_) return false;
    // The engine asks a beforeunload handler's question through confirm, with
    // this text of its own.
    const QString unload = QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
    // The match depends on context and source text equalling Qt's own exactly, so that an
    // installed translation changes both sides alike.
    const DialogKind kind = msg == unload ? DialogKind::BeforeUnload : DialogKind::Confirm;
    return backend_->pageDialog({kind, msg.toStdU16String(), {}, originText(securityOrigin)}).accept;
}

bool EnginePage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                                  QString* result)
{
    const EngineCallback inEngine;
    if (!backend_) return false;
    const DialogAnswer answer = backend_->pageDialog(
        {DialogKind::Prompt, msg.toStdU16String(), defaultValue.toStdU16String(), originText(securityOrigin)});
    // On cancel the engine's result string stays untouched.
    if (answer.accept && result) *result = QString::fromStdU16String(answer.text);
    return answer.accept;
}

}  // namespace browser
