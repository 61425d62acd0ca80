/*
 * Prepares the web engine, builds the application object, then opens the demo window around an
 * engine backend and runs the event loop, whose exit code becomes the program's.
 */
#include "app/Application.h"
#include "app/Unit1.h"
#include <navorin/classlib/Application.h>
#include <navorin/webengine/WebEngineBackend.h>
#include <navorin/webengine/WebEngineProcess.h>

#include <QDesktopServices>
#include <QIcon>
#include <QUrl>

#include <memory>

int main(int argc, char** argv)
{
    browser::PrepareWebEngineProcess();
    demo::DemoApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/navorin-demo.png")));

    auto engine = std::make_unique<browser::WebEngineBackend>(nullptr);
    classlib::SetProcessMessagesHook([] { demo::processMessagesOnce(); });

    int exitCode = 0;
    {
        demo::TForm1 window(std::move(engine),
                            [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); });
        // Form1 and the hook are set only while the window lives: both are cleared before the
        // closing brace destroys it.
        demo::Form1 = &window;
        app.setMainWindow(&window);
        window.show();
        exitCode = app.exec();
        demo::Form1 = nullptr;
        classlib::SetProcessMessagesHook({});
    }
    return exitCode;
}
