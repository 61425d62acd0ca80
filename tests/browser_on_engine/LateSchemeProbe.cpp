// A program of its own for the case of a process whose engine started before any
// control, without PrepareWebEngineProcess: the engine starts once in a process.
// It opens the local page given and prints what the page's script could load and
// read, as JSON, once the page has loaded; 2 when it did not load in time.
#include <navorin/webengine/WebEngineBackend.h>

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    // What PrepareWebEngineProcess would have said, and nothing else of it.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    // Any object of the engine's starts it, and with that its schemes are fixed.
    QWebEngineProfile first;
    browser::WebEngineBackend backend(nullptr);
    // A program of the library's own face: it reaches the page as any program can.
    QWebEnginePage* page = static_cast<QWebEngineView*>(backend.view())->page();
    QObject::connect(page, &QWebEnginePage::loadFinished, &app, [&](bool) {
        page->runJavaScript(QStringLiteral("JSON.stringify(window.answers || {})"), [](const QVariant& v) {
            std::printf("%s\n", v.toString().toUtf8().constData());
            QCoreApplication::exit(0);
        });
    });
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(2); });
    page->load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    return QApplication::exec();
}
