#include "browser/webengine/LocalFilePolicy.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace browser {

LocalFilePolicy::LocalFilePolicy(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void LocalFilePolicy::install(QWebEnginePage* page)
{
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page->setUrlRequestInterceptor(new LocalFilePolicy(page));
}

void LocalFilePolicy::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // fetch and XHR both come as this one type. An opaque initiator (a sandboxed
    // frame) has no address; the top document then says whose page it is.
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeXhr) return;
    const QUrl initiator = info.initiator();
    const bool fromLocalPage = initiator.isEmpty() ? info.firstPartyUrl().isLocalFile() : initiator.isLocalFile();
    if (fromLocalPage) info.block(true);
}

}  // namespace browser
