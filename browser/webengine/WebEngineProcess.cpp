#include <navorin/webengine/WebEngineProcess.h>

#include <QCoreApplication>
#include <QtGlobal>

#include <unistd.h>

namespace browser {

void PrepareWebEngineProcess()
{
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace browser
