#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace browser {

class EnginePage;

// Refuses every download of a profile: the control takes none, and the page that
// asked for one stays.
//
// The engine hands a navigation over to its download code some time before it asks
// whether to take the download, and deleting the profile in between crashes it (the
// download's file is torn down on the UI thread while the engine's download thread
// still writes to it). So the profile is released through this object: at once when
// no download can be on its way, otherwise once the page is gone and the last
// download has been refused, or a short while after the page's last load ended
// without a document if none comes.
class DownloadRefusal final : public QObject {
    Q_OBJECT

public:
    DownloadRefusal(QWebEngineProfile* profile, EnginePage* page);
    ~DownloadRefusal() override;
    DownloadRefusal(const DownloadRefusal&) = delete;
    DownloadRefusal& operator=(const DownloadRefusal&) = delete;

    // True while a download may be on its way to this profile or is being refused.
    bool settling() const;
    // Deletes the profile, and then this object, as soon as the page is gone and
    // nothing is settling. The caller lets go of both.
    void releaseProfile();
    // The page's current load has shown its response as a document: it cannot
    // become a download any more.
    void documentCommitted() { committed_ = true; }
    // A navigation of the page begins: until its document comes it may become a
    // download (a newer engine reports its start only after the fact).
    void navigationBegun() { committed_ = false; }

    // How long a load that ended without a document is taken to be a download that
    // the engine has not asked about yet.
    static constexpr int kDownloadGraceMs = 2000;

signals:
    // A download was refused; the page stays as it is.
    void refused(const QUrl& url);

private:
    void onDownloadRequested(QWebEngineDownloadRequest* request);
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void tryRelease();

    QWebEngineProfile* profile_;
    QPointer<EnginePage> page_;
    QList<QPointer<QWebEngineDownloadRequest>> refusing_;
    bool loadOpen_ = false;
    bool committed_ = false;
    QDeadlineTimer quietAfter_{0};
    QTimer retry_;
    bool releasing_ = false;
};

}  // namespace browser
