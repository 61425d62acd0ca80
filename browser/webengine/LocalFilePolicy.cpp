#include "browser/webengine/LocalFilePolicy.h"

#include "browser/webengine/LocalFileScheme.h"

#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <array>

#include <sys/stat.h>

namespace browser {

namespace {

using Type = QWebEngineUrlRequestInfo::ResourceType;

// The host of a page's own subresources: no document is ever served at it.
const QString kSubresourceHost = QStringLiteral("subresource");
constexpr qsizetype kMaxIssuedHosts = 256;

bool isServed(const QUrl& url) { return url.scheme().toLatin1() == LocalFileScheme::name(); }
bool isLocal(const QUrl& url) { return url.isLocalFile() || isServed(url); }

bool isFrame(Type type) { return type == Type::ResourceTypeSubFrame || type == Type::ResourceTypeObject; }

// The file a file:// or a served address names.
QString pathOf(const QUrl& url) { return (isServed(url) ? LocalFileScheme::fileUrl(url) : url).toLocalFile(); }

// A subresource of a local page is loaded only as what its name says it is, so a
// stylesheet or an image names no file that is neither (the engine hands every
// response of a scheme of the program's to the page as readable).
bool loadsAs(Type type, const QUrl& url)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(pathOf(url), QMimeDatabase::MatchExtension);
    const QString name = mime.name();
    switch (type) {
    case Type::ResourceTypeStylesheet: return mime.inherits(QStringLiteral("text/css"));
    case Type::ResourceTypeScript:
    case Type::ResourceTypeWorker:
    case Type::ResourceTypeSharedWorker:
    case Type::ResourceTypeServiceWorker:
        return mime.inherits(QStringLiteral("application/javascript")) ||
               mime.inherits(QStringLiteral("text/javascript"));
    case Type::ResourceTypeImage:
    case Type::ResourceTypeFavicon: return name.startsWith(QLatin1String("image/"));
    case Type::ResourceTypeFontResource:
        return name.startsWith(QLatin1String("font/")) || name.contains(QLatin1String("font"));
    case Type::ResourceTypeMedia:
        return name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/"));
    default: return false;
    }
}

}  // namespace

bool LocalFilePolicy::isRegularFileOrFolder(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return true;
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

LocalFilePolicy::LocalFilePolicy(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void LocalFilePolicy::install(QWebEnginePage* page)
{
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Without the scheme (a program that did not prepare the process before the
    // engine started) a local page loads none of its files, rather than all of them.
    const bool served = LocalFileScheme::registered();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, served);
    if (served) {
        QWebEngineProfile* profile = page->profile();
        profile->installUrlSchemeHandler(LocalFileScheme::name(), new LocalFileScheme(profile));
    }
    page->setUrlRequestInterceptor(new LocalFilePolicy(page));
}

void LocalFilePolicy::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    const Type type = info.resourceType();
    // An opaque initiator (a sandboxed frame) has no address; the top document then
    // says whose page it is.
    const QUrl initiator = info.initiator();
    const bool fromLocalPage = initiator.isEmpty() || initiator.scheme() == QLatin1String("null")
                                   ? info.firstPartyUrl().isLocalFile()
                                   : isLocal(initiator);
    const bool inLocalPage = info.firstPartyUrl().isLocalFile();

    if (type == Type::ResourceTypeXhr || type == Type::ResourceTypeWebSocket) {
        if (fromLocalPage || inLocalPage) info.block(true);
        return;
    }
    if (!isLocal(url)) return;
    // Only a local page's own loads are served, and never as the top document.
    if ((isServed(url) && (!inLocalPage || type == Type::ResourceTypeMainFrame)) ||
        !isRegularFileOrFolder(pathOf(url))) {
        info.block(true);
        return;
    }
    if (type == Type::ResourceTypeMainFrame) return;
    if (isFrame(type)) {
        if (isServed(url) && takeFrameHost(url.host())) return;
        const QUrl file = isServed(url) ? LocalFileScheme::fileUrl(url) : url;
        info.redirect(LocalFileScheme::served(file, issueFrameHost()));
        return;
    }
    if (!loadsAs(type, url)) {
        info.block(true);
        return;
    }
    // A frame's own subresources already come from its host.
    if (url.isLocalFile()) info.redirect(LocalFileScheme::served(url, kSubresourceHost));
}

QString LocalFilePolicy::issueFrameHost()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString host = QStringLiteral("f");
    for (const quint32 w : words) host += QString::number(w, 16).rightJustified(8, QLatin1Char('0'));
    if (issuedHosts_.size() >= kMaxIssuedHosts) issuedHosts_.removeFirst();
    issuedHosts_.append(host);
    return host;
}

bool LocalFilePolicy::takeFrameHost(const QString& host) { return issuedHosts_.removeOne(host); }

}  // namespace browser
