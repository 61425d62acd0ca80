#include "browser/webengine/DownloadRefusal.h"

#include "browser/webengine/EnginePage.h"

#include <QCoreApplication>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <utility>

namespace browser {

namespace {

// Profiles still waiting for their downloads. The engine shuts down in a routine of
// its own when the application ends; ours was added after it and so runs before it.
QList<QPointer<DownloadRefusal>>& waiting()
{
    static QList<QPointer<DownloadRefusal>> list;
    return list;
}

void releaseWaitingAtExit()
{
    QDeadlineTimer deadline(DownloadRefusal::kDownloadGraceMs + 1000);
    auto anyLeft = [] {
        return std::any_of(waiting().cbegin(), waiting().cend(), [](const auto& r) { return !r.isNull(); });
    };
    while (anyLeft() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Whatever is still waiting goes now: the engine is about to go in any case.
    const auto left = std::exchange(waiting(), {});
    for (const auto& r : left) delete r.data();
}

}  // namespace

DownloadRefusal::DownloadRefusal(QWebEngineProfile* profile, EnginePage* page) : profile_(profile), page_(page)
{
    retry_.setInterval(10);
    connect(&retry_, &QTimer::timeout, this, &DownloadRefusal::tryRelease);
    // The request must be answered inside the signal (a queued answer comes too late).
    connect(profile_, &QWebEngineProfile::downloadRequested, this, &DownloadRefusal::onDownloadRequested,
            Qt::DirectConnection);
    connect(page_, &QWebEnginePage::loadingChanged, this, &DownloadRefusal::onLoadingChanged);
}

DownloadRefusal::~DownloadRefusal()
{
    waiting().removeAll(this);
    // Only reached with the profile still here when the application ends first.
    delete profile_;
}

bool DownloadRefusal::settling() const
{
    return loadOpen_ || !quietAfter_.hasExpired() ||
           std::any_of(refusing_.cbegin(), refusing_.cend(), [](const auto& r) { return !r.isNull(); });
}

void DownloadRefusal::onDownloadRequested(QWebEngineDownloadRequest* request)
{
    // Whatever the engine was about to hand over has come.
    quietAfter_ = QDeadlineTimer(0);
    refusing_.removeIf([](const auto& r) { return r.isNull(); });
    refusing_.append(request);
    const QUrl url = request->url();
    request->cancel();
    // Once the engine has taken the answer it may forget the download.
    request->deleteLater();
    emit refused(url);
}

void DownloadRefusal::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        loadOpen_ = true;
        committed_ = false;
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A navigation that became a download ends as stopped, before the engine
        // asks about the download; one refused before it was sent ends so too.
        loadOpen_ = false;
        if (!page_ || !page_->lastTopNavigationRefused()) quietAfter_ = QDeadlineTimer(kDownloadGraceMs);
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus: loadOpen_ = false; break;
    }
}

void DownloadRefusal::releaseProfile()
{
    releasing_ = true;
    tryRelease();
}

void DownloadRefusal::tryRelease()
{
    if (!releasing_) return;
    if (!page_ && loadOpen_) {
        // The page went while loading; unless it had shown its document, what it
        // loaded may already be a download.
        loadOpen_ = false;
        if (!committed_) quietAfter_ = QDeadlineTimer(kDownloadGraceMs);
    }
    if (page_ || settling()) {
        if (!waiting().contains(this)) {
            static const bool atExit = (qAddPostRoutine(releaseWaitingAtExit), true);
            Q_UNUSED(atExit);
            waiting().append(this);
        }
        if (!retry_.isActive()) retry_.start();
        return;
    }
    retry_.stop();
    releasing_ = false;
    waiting().removeAll(this);
    delete std::exchange(profile_, nullptr);
    deleteLater();
}

}  // namespace browser
