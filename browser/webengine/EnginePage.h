#pragma once

#include <QPointer>
#include <QWebEnginePage>

namespace browser {

class WebEngineBackendPrivate;

// The page, reporting navigation requests, the automation's console messages and
// the page's dialogs to its backend for as long as the backend lives.
class EnginePage final : public QWebEnginePage {
public:
    EnginePage(QWebEngineProfile* profile, WebEngineBackendPrivate* backend);

    // Whether the last navigation of the top frame was refused before it was sent.
    bool lastTopNavigationRefused() const { return lastTopNavigationRefused_; }

protected:
    // The control is one page: a window a page asks for (a person's click on a
    // target=_blank link, or window.open inside one) is not opened.
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    // Every JavaScript dialog goes to the backend's dialog policy; none is shown
    // by the engine itself.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    QPointer<WebEngineBackendPrivate> backend_;
    bool lastTopNavigationRefused_ = false;
};

}  // namespace browser
