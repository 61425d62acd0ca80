#include "browser/webengine/LocalFileScheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace browser {

namespace {

// A folder shown in a frame, as the engine lists one at a file:// address.
QByteArray listing(const QString& path)
{
    const QString title = QStringLiteral("Index of %1").arg(path).toHtmlEscaped();
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                  "<body><h1>%1</h1><ul>")
                       .arg(title);
    const QDir dir(path);
    for (const QFileInfo& entry : dir.entryInfoList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::DirsFirst | QDir::Name)) {
        const QString name = entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString());
        html += QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(name, "/")), name.toHtmlEscaped());
    }
    html += QStringLiteral("</ul></body></html>");
    return html.toUtf8();
}

}  // namespace

const QByteArray& LocalFileScheme::name()
{
    static const QByteArray scheme = QByteArrayLiteral("navorin-file");
    return scheme;
}

void LocalFileScheme::registerScheme()
{
    // Once: after the engine has started, the engine would refuse again each time.
    static bool tried = false;
    if (tried || registered()) return;
    tried = true;
    QWebEngineUrlScheme scheme(name());
    // A host per document, so that each is an origin of its own. Local: only local
    // pages may load it, and it may not reach the network, as file:// may not.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool LocalFileScheme::registered() { return QWebEngineUrlScheme::schemeByName(name()).name() == name(); }

QUrl LocalFileScheme::served(const QUrl& fileUrl, const QString& host)
{
    QUrl url = fileUrl;
    url.setScheme(QString::fromLatin1(name()));
    url.setHost(host);
    return url;
}

QUrl LocalFileScheme::fileUrl(const QUrl& served)
{
    QUrl url = served;
    url.setScheme(QStringLiteral("file"));
    url.setHost(QString());
    return url;
}

QUrl LocalFileScheme::reported(const QUrl& url) { return url.scheme().toLatin1() == name() ? fileUrl(url) : url; }

void LocalFileScheme::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QString path = fileUrl(job->requestUrl()).toLocalFile();
    // Never blocks: a FIFO or a device swapped in after the policy looked is opened
    // without waiting for a writer, and then refused.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        job->fail(errno == ENOENT || errno == ENOTDIR ? QWebEngineUrlRequestJob::UrlNotFound
                                                      : QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        ::close(fd);
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        auto* buffer = new QBuffer(job);
        buffer->setData(listing(path));
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), buffer);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto* file = new QFile(job);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // By name, then by content, as the engine types a file:// response.
    job->reply(QMimeDatabase().mimeTypeForFileNameAndData(path, file).name().toUtf8(), file);
}

}  // namespace browser
