/*
 * Turns exceptions that escape event handling into a modal box and lets the program go on.
 * DemoApplication::notify catches what a handler throws and hands it to showException, which picks
 * a parent window and sends caption and text through the replaceable errorBox_. reportException
 * leads to the same place from code that catches for itself, or straight to showErrorBox when the
 * application object is of another type.
 */
#include "app/Application.h"

#include <navorin/classlib/SysUtils.h>

#include <QFileInfo>
#include <QMessageBox>

#include <utility>

namespace demo {

QString applicationTitle(const QString& filePath)
{
    // completeBaseName cuts at the last dot only: "/opt/My.Demo.exe" gives "My.Demo", and the
    // title becomes "My.demo".
    const QString name = QFileInfo(filePath).completeBaseName();
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

QString errorBoxText(const QString& message)
{
    // 0x2E is the full stop itself, so "Failed" becomes "Failed." while "Failed." and "Failed (5)"
    // stay as they are.
    if (!message.isEmpty() && message.back().unicode() > 0x2E) return message + QLatin1Char('.');
    return message;
}

QString exceptionMessage(std::exception_ptr error)
{
    // An exception_ptr shows its type only when rethrown; the handlers are tried from top to
    // bottom.
    try {
        std::rethrow_exception(std::move(error));
    } catch (const classlib::Exception& e) {
        return QString::fromStdU16String(e.Message());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void showErrorBox(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void processMessagesOnce()
{
    // Called from inside a queued call, processEvents alone would leave the events
    // queued behind that call where they are (the GLib event loop takes up posted
    // events again only once a new one comes), the engine's queued work among them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

DemoApplication::DemoApplication(int& argc, char** argv, ErrorBox errorBox)
    : QApplication(argc, argv),
      errorBox_(std::move(errorBox)),
      title_(applicationTitle(QCoreApplication::applicationFilePath()))
{
}

bool DemoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception());
        return false;
    }
}

void DemoApplication::showException(std::exception_ptr error)
{
    // An open modal dialog comes first, so that the box stands over it and not behind it.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    if (!parent) parent = mainWindow_;
    errorBox_(parent, title_, errorBoxText(exceptionMessage(std::move(error))));
}

}  // namespace demo

namespace demo {

void reportException(std::exception_ptr error)
{
    if (auto* app = qobject_cast<DemoApplication*>(QCoreApplication::instance())) {
        app->showException(std::move(error));
        return;
    }
    showErrorBox(QApplication::activeWindow(), applicationTitle(QCoreApplication::applicationFilePath()),
                 errorBoxText(exceptionMessage(std::move(error))));
}

}  // namespace demo
