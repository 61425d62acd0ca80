#pragma once

#include <QWebEngineUrlRequestInterceptor>

class QWebEnginePage;

namespace browser {

// What a page opened from disk may reach. It loads its own scripts, stylesheets,
// images, fonts and frames from local files, as a browser does; its script reads
// nothing by fetch or XHR, neither another file nor a remote address.
//
// The engine loads a local page's subresources only while local content may access
// file URLs, and that same setting lets the script fetch any file. So the setting
// is on and this interceptor takes the script's requests away again. Remote
// addresses stay shut to local pages by the engine's own setting.
class LocalFilePolicy final : public QWebEngineUrlRequestInterceptor {
public:
    // Sets the page's access settings and installs a policy on it, which the page owns.
    static void install(QWebEnginePage* page);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    explicit LocalFilePolicy(QObject* parent);
};

}  // namespace browser
