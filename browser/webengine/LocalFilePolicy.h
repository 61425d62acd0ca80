#pragma once

#include <QStringList>
#include <QWebEngineUrlRequestInterceptor>

class QWebEnginePage;

namespace browser {

// What a page opened from disk may reach. It shows its own scripts, stylesheets,
// images, fonts, media and frames from local files, as a browser does, and reads
// none of them: each file it loads comes through LocalFileScheme as another origin,
// every frame as an origin of its own. Its script reads nothing by fetch or XHR and
// opens no WebSocket; a remote address stays shut to it by the engine's own setting.
// Nothing but a regular file or a folder is loaded, so a FIFO or a device never
// holds a load.
//
// The engine loads a local page's files only while local content may access file
// URLs; the redirects are what keep that setting from letting one file read another.
class LocalFilePolicy final : public QWebEngineUrlRequestInterceptor {
public:
    // Sets the page's access settings, installs a policy on it, which the page owns,
    // and the scheme's handler on its profile, which must be the page's alone.
    static void install(QWebEnginePage* page);

    // What stat says of a path: a FIFO, socket or device would hold a load, and a
    // thread of the program's with it, until someone wrote to it. True also when
    // there is nothing there, which the load then reports itself.
    static bool isRegularFileOrFolder(const QString& path);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    explicit LocalFilePolicy(QObject* parent);

    QString issueFrameHost();
    bool takeFrameHost(const QString& host);

    // Hosts of frame redirects not yet followed; the oldest go first.
    QStringList issuedHosts_;
};

}  // namespace browser
