/*
 * Builds what a page needs to run in this process and takes it down in reverse: Qt application,
 * message pump hook, browser control, TNavorin and Page. SessionPrivate either adopts the
 * program's QApplication or chooses a platform, prepares the engine and makes one, in that order,
 * because Qt reads those settings when the application is made. Session itself only hands out
 * references to what SessionPrivate owns, so they are valid no longer than the session.
 */
#include <navorin/session/Session.h>

#include <navorin/classlib/Application.h>
#include <navorin/classlib/SysUtils.h>
#include <navorin/control/BrowserControl.h>
#include <navorin/page_automation/Navorin.h>
#include <navorin/webengine/WebEngineBackend.h>
#include <navorin/webengine/WebEngineProcess.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <optional>

namespace navorin {

namespace {

// The one line a session says on stderr.
void Say(const QString& line)
{
    std::fprintf(stderr, "navorin: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// The reason goes to stderr as well as into the exception, so it is still seen when a caller
// swallows the exception.
[[noreturn]] void CannotStart(const QString& why)
{
    const QString line = QStringLiteral("cannot start: %1").arg(why);
    Say(line);
    throw classlib::Exception(line.toStdU16String());
}

// Qt aborts the process when its platform finds no display, and says only that it
// could not connect; the choice is made here first, where it can still be said.
void ChoosePlatform()
{
    // A variable that is set but empty counts as unset here.
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    if (asked.isEmpty()) {
        if (!noDisplay) return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Offscreen there is no GPU to share the page's pictures with.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // Flags the user has set are kept: "--foo" becomes "--foo --disable-gpu".
        if (!flags.contains("--disable-gpu")) {
            if (!flags.isEmpty()) flags += ' ';
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + "--disable-gpu");
        }
        Say(QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are unset) and no QT_QPA_PLATFORM, so the "
                           "pages run offscreen"));
        return;
    }
    // A Wayland display is no help to xcb, so only DISPLAY counts here. Other platforms asked for
    // by name are left to Qt.
    if (asked.startsWith("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        CannotStart(QStringLiteral("QT_QPA_PLATFORM=%1 asks for an X display, and DISPLAY is unset (unset "
                                   "QT_QPA_PLATFORM, or set it to offscreen, to run without one)")
                        .arg(QString::fromLocal8Bit(asked)));
    }
}

}  // namespace

class SessionPrivate {
public:
    // QApplication keeps using argc and argv for as long as it lives, so they are members,
    // declared before app. The array name holds seven letters and the closing zero.
    int argc = 1;
    char name[8] = "navorin";
    char* argv[2] = {name, nullptr};
    // Stays null when the program has its own QApplication, which the destructor then leaves
    // alone.
    std::unique_ptr<QApplication> app;
    classlib::ProcessMessagesHook previousPump;
    bool pumpInstalled = false;
    std::unique_ptr<browser::BrowserControl> control;
    std::unique_ptr<TNavorin> navorin;
    std::unique_ptr<Page> page;

    SessionPrivate(int* programArgc, char** programArgv, const SessionOptions& options)
    {
        if (QCoreApplication* existing = QCoreApplication::instance()) {
            // A plain QCoreApplication or QGuiApplication fails this cast; widgets need the full
            // QApplication.
            if (!qobject_cast<QApplication*>(existing)) {
                CannotStart(QStringLiteral("the program's application object is a %1, and the page's widget needs "
                                           "a QApplication (make one, or let the session make it)")
                                .arg(QString::fromLatin1(existing->metaObject()->className())));
            }
            // The set-up sets what Qt takes only before its application is made, so a
            // program that has done it already is not warned by Qt for doing it twice.
            if (!browser::WebEngineProcessPrepared()) {
                Say(QStringLiteral("the program made its QApplication before the engine's set-up, which the engine "
                                   "wants first (call browser::PrepareWebEngineProcess() before it, or let the "
                                   "session make it)"));
                browser::PrepareWebEngineProcess({.engineDiagnostics = options.engineDiagnostics});
            }
        } else {
            ChoosePlatform();
            browser::PrepareWebEngineProcess({.engineDiagnostics = options.engineDiagnostics});
            app = programArgc ? std::make_unique<QApplication>(*programArgc, programArgv)
                              : std::make_unique<QApplication>(argc, argv);
        }
        // A hook the program has installed stays in charge; pumpInstalled records whether there is
        // anything to put back at the end.
        if (!classlib::HasProcessMessagesHook()) {
            // Posted events first: a pump run from inside one must not leave those behind it.
            previousPump = classlib::SetProcessMessagesHook([] {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            });
            pumpInstalled = true;
        }
        // Each object is built on the one before: the TNavorin takes the control's interface, and
        // the page refers to both.
        control =
            std::make_unique<browser::BrowserControl>(std::make_unique<browser::WebEngineBackend>(nullptr), nullptr);
        navorin = std::make_unique<TNavorin>(control->DefaultInterface());
        page = std::make_unique<Page>(*control, *navorin);
    }

    ~SessionPrivate()
    {
        // Users go before what they use: the page, then the TNavorin, then the control. The hook
        // calls into QCoreApplication, so it is replaced before app goes, and the control's widget
        // must be gone by then too.
        page.reset();
        navorin.reset();
        control.reset();
        if (pumpInstalled) classlib::SetProcessMessagesHook(std::move(previousPump));
        app.reset();
    }
};

Session::Session() : Session(SessionOptions{}) {}

// The null argc makes SessionPrivate give QApplication its own argc and argv.
Session::Session(const SessionOptions& options) : d_(std::make_unique<SessionPrivate>(nullptr, nullptr, options)) {}

// If the session makes the QApplication, Qt removes the options it knows from the caller's argc
// and argv, and both must outlive the session.
Session::Session(int& argc, char** argv, const SessionOptions& options)
    : d_(std::make_unique<SessionPrivate>(&argc, argv, options))
{
}

Session::~Session() = default;

Page& Session::page() const { return *d_->page; }

browser::BrowserControl& Session::control() const { return *d_->control; }

// Tells the platform Qt really runs on, such as "offscreen" after the fallback in ChoosePlatform.
std::string Session::platform() const { return QGuiApplication::platformName().toStdString(); }

}  // namespace navorin
