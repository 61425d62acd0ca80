#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace browser {

// The scheme a local page's subresources and frames are served through.
//
// The engine loads a local page's files only while local content may access file
// URLs, and then it counts every file as one origin: a page would read any other
// file through a frame, an image or a stylesheet. So a local page's requests for
// files are redirected here (see LocalFilePolicy) and answered by this handler: a
// document of this scheme is of another origin than the page, and every frame gets
// a host of its own, so that no two documents share one. The page itself stays at
// its file:// address, and so do the addresses the control reports.
//
// Served address: navorin-file://<host>/<absolute path>.
class LocalFileScheme final : public QWebEngineUrlSchemeHandler {
public:
    static const QByteArray& name();

    // Registers the scheme with the engine; before the QApplication, once.
    static void registerScheme();
    // Whether registerScheme() came early enough for the engine to know it.
    static bool registered();

    // file:///p -> navorin-file://host/p; served -> the file:// address it serves.
    static QUrl served(const QUrl& fileUrl, const QString& host);
    static QUrl fileUrl(const QUrl& served);
    // A served address as the control reports it; any other is left as it is.
    static QUrl reported(const QUrl& url);

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace browser
