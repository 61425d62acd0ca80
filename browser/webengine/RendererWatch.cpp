#include "browser/webengine/RendererWatch.h"

#include "browser/webengine/EngineCallback.h"
#include "browser/webengine/NavigationTrace.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QWebEnginePage>

#include <csignal>
#include <sys/types.h>

namespace browser {

namespace {

// The fields of /proc/<pid>/stat after the parenthesised command name (state,
// parent, ...); empty when there is no such process.
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.readAll();
    const auto close = line.lastIndexOf(')');
    if (close < 0) return {};
    return line.mid(close + 2).split(' ');
}

// A zombie has ended, though its pid is still there.
bool processIsRunning(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return !fields.isEmpty() && fields.at(0) != "Z" && fields.at(0) != "X";
}

qint64 parentOf(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// A process of the engine's helper program that this process started (renderers
// are forked by the engine's zygote, and keep its command line), never any other
// process that happens to have the pid.
bool isOwnRenderer(qint64 pid)
{
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!exe.endsWith(QStringLiteral("/QtWebEngineProcess"))) return false;
    const qint64 self = QCoreApplication::applicationPid();
    for (qint64 p = parentOf(pid), hops = 0; p > 1 && hops < 4; p = parentOf(p), ++hops) {
        if (p == self) return true;
    }
    return false;
}

}  // namespace

RendererWatch::RendererWatch(QWebEnginePage* page, Host& host) : page_(page), host_(host)
{
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &RendererWatch::onRendererTerminated);
}

void RendererWatch::noteDocumentRenderer()
{
    if (const qint64 pid = page_ ? page_->renderProcessPid() : 0; pid != 0) documentPid_ = pid;
}

void RendererWatch::onRendererTerminated()
{
    const EngineCallback inEngine;
    const qint64 live = page_ ? page_->renderProcessPid() : 0;
    qCDebug(lcNavigation) << "renderer ended; the page's renderer now" << live << "the document's" << documentPid_;
    // The notice may come after a successor has taken the page over (or has
    // already sent its document): then it is not this page's renderer that ended.
    if ((live != 0 && processIsRunning(live)) || (documentPid_ != 0 && processIsRunning(documentPid_))) {
        host_.formerRendererEnded();
        return;
    }
    documentPid_ = 0;
    host_.pageRendererEnded();
}

bool RendererWatch::endStuckRenderer()
{
    const qint64 pid = page_ ? page_->renderProcessPid() : 0;
    qCDebug(lcNavigation) << "ending the stuck renderer" << pid;
    // Safe: the pid is the one the engine reports for this control's page, and the
    // process is checked to be a renderer that this process started. Renderers are
    // never shared between profiles, and every control has a profile of its own,
    // so nothing but this control's pages runs in it.
    return pid > 0 && isOwnRenderer(pid) && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

}  // namespace browser
