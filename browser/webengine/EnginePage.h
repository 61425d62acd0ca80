#pragma once

#include <navorin/control/PageDialog.h>

#include <QWebEnginePage>

namespace browser {

// The page, reporting navigation requests, the automation's console messages and
// the page's dialogs to its backend for as long as the backend lives.
class EnginePage final : public QWebEnginePage {
public:
    class Host {
    public:
        // What began a navigation the engine asks about.
        enum class Request {
            Redirect,  // the server's: its request has been sent
            Link,      // a link the page followed
            Form,      // a form the page submitted
            Script,    // the page's script (location, a refresh)
            Engine,    // the engine's or the control's own (a load, history, reload)
        };
        // Whether the navigation may go on.
        virtual bool navigationRequested(const QUrl& url, bool isMainFrame, Request request) = 0;
        // True when the message was the automation's own (and is not shown).
        virtual bool consoleMessage(const QString& message) = 0;
        virtual DialogAnswer pageDialog(const PageDialog& dialog) = 0;

    protected:
        ~Host() = default;
    };

    EnginePage(QWebEngineProfile* profile, Host* backend);
    // The backend is going: the page reports nothing more.
    void detach() { backend_ = nullptr; }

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
    Host* backend_;
    bool lastTopNavigationRefused_ = false;
};

}  // namespace browser
