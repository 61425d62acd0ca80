// A program of its own for the sandbox cases: the engine starts once in a
// process, so each environment needs a fresh one. It loads the address given and
// ends: 0 once the page has loaded, 2 when it did not load, 3 when it did not
// finish within its deadline.
#include <navorin/webengine/WebEngineBackend.h>
#include <navorin/webengine/WebEngineProcess.h>

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

int main(int argc, char** argv)
{
    browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    if (argc < 2) return 1;
    browser::WebEngineBackend backend(nullptr);
    // A program of the library's own face: it reaches the page as any program can.
    QWebEnginePage* page = static_cast<QWebEngineView*>(backend.view())->page();
    QObject::connect(page, &QWebEnginePage::loadFinished, &app, [](bool ok) { QCoreApplication::exit(ok ? 0 : 2); });
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); });
    page->load(QUrl(QString::fromLocal8Bit(argv[1])));
    return QApplication::exec();
}
