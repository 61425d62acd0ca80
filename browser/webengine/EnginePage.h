#pragma once

#include <QPointer>
#include <QWebEnginePage>

namespace browser {

class WebEngineBackend;

// The page, reporting navigation requests and the automation's console messages
// to its backend for as long as the backend lives.
class EnginePage final : public QWebEnginePage {
public:
    EnginePage(QWebEngineProfile* profile, WebEngineBackend* backend);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    QPointer<WebEngineBackend> backend_;
};

}  // namespace browser
