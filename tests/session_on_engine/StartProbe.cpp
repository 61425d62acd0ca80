// Starts a session as a program would and shows a page: what the start-up tests run.
//   session_start_probe [core-app | app | prepared-app]
// With core-app, the program has made a QCoreApplication of its own first; with
// app, a QApplication; with prepared-app, a QApplication after the process set-up.
#include <navorin/session/Session.h>
#include <navorin/webengine/WebEngineProcess.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

int main(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> own;
    if (argc > 1 && std::strcmp(argv[1], "core-app") == 0) own = std::make_unique<QCoreApplication>(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "app") == 0) own = std::make_unique<QApplication>(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "prepared-app") == 0) {
        browser::PrepareWebEngineProcess();
        own = std::make_unique<QApplication>(argc, argv);
    }
    try {
        navorin::Session session(argc, argv);
        session.page().setHtml("<p>Grüße from the probe</p>");
        std::cout << session.platform() << '\n' << session.page().text() << '\n';
    } catch (const std::exception&) {
        // The session has said why, in its one line.
        return 1;
    }
    return 0;
}
