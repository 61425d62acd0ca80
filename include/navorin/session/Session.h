#pragma once

/// @file
/// navorin::Session, one object that starts the engine and shows one page.

#include <navorin/Export.h>
#include <navorin/session/Page.h>

#include <chrono>
#include <memory>
#include <string>

namespace browser {
class BrowserControl;
}

namespace navorin {

class SessionPrivate;

/// What a navorin::Session is started with.
struct SessionOptions {
    /// The engine's own diagnostics on stderr (see browser::WebEngineProcessOptions).
    bool engineDiagnostics = false;
};

/// Starts everything a page needs, in the order the engine needs it: the process
/// set-up (browser::PrepareWebEngineProcess), the QApplication when the program has
/// none, the message pump TNavorin waits with, and a browser control over the real
/// engine, with one navorin::Page over it. With no display (DISPLAY and
/// WAYLAND_DISPLAY unset) and no QT_QPA_PLATFORM, it picks the offscreen platform
/// and says so in one line on stderr; when it cannot start, it says why in one
/// line there and raises classlib::Exception with that sentence.
///
/// One session in a process, made and used on the thread that runs the
/// application: the engine does not start again once the application it ran
/// under has gone. A program that has its own QApplication makes it after
/// browser::PrepareWebEngineProcess() and before the session, and keeps it past
/// the session; one made without that set-up still runs, and is told so in one line.
class NAVORIN_EXPORT Session {
public:
    /// Starts with no command line (the application is named "navorin").
    Session();
    /// Starts with options and no command line.
    explicit Session(const SessionOptions& options);
    /// Starts with the program's command line, which the QApplication it may make
    /// reads and keeps: argc and argv must outlive the session.
    Session(int& argc, char** argv, const SessionOptions& options = {});
    /// Ends the page and the control, then the QApplication if the session made it.
    ~Session();
    /// One session in a process: it is not copied.
    Session(const Session&) = delete;
    /// One session in a process: it is not assigned.
    Session& operator=(const Session&) = delete;

    /// The page the session shows.
    Page& page() const;
    /// The browser control, a widget the program may show or place in its own window.
    browser::BrowserControl& control() const;
    /// The name of the platform Qt runs on, e.g. "offscreen" or "xcb".
    std::string platform() const;

private:
    std::unique_ptr<SessionPrivate> d_;
};

}  // namespace navorin
