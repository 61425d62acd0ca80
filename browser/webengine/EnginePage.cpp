#include "browser/webengine/EnginePage.h"

#include "browser/webengine/WebEngineBackend.h"

namespace browser {

EnginePage::EnginePage(QWebEngineProfile* profile, WebEngineBackend* backend)
    : QWebEnginePage(profile, nullptr), backend_(backend)
{
}

bool EnginePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    if (!backend_) return false;
    return backend_->navigationRequested(url, isMainFrame);
}

void EnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                          int lineNumber, const QString& sourceID)
{
    if (backend_ && backend_->consoleMessage(message)) return;
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

}  // namespace browser
