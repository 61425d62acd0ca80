#pragma once

/// @file
/// The process set-up the engine needs before the application object.

#include <navorin/Export.h>

namespace browser {

/// What PrepareWebEngineProcess() is asked to do beyond its set-up.
struct WebEngineProcessOptions {
    /// The engine's own diagnostics on stderr: Chromium's log lines, the GL and
    /// start-up report, the page's console messages. Off, a program prints only
    /// what it and this library say. The environment variable
    /// NAVORIN_ENGINE_DIAGNOSTICS=1 turns them on whatever is asked here.
    bool engineDiagnostics = false;
};

/// Prepares the process for the engine; call before the QApplication is created.
/// Chromium's sandbox cannot run as root, so it is switched off then, and only
/// then. Whenever the first page's renderer runs without the sandbox (as root, or
/// turned off by QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox), one line on stderr
/// says so. Qt needs a UTF-8 character encoding: where the environment names none
/// (the C locale), LC_CTYPE is set to C.UTF-8, as Qt would set it, without Qt's
/// warning.
NAVORIN_EXPORT void PrepareWebEngineProcess();
/// The same, with options.
NAVORIN_EXPORT void PrepareWebEngineProcess(const WebEngineProcessOptions& options);
/// Whether PrepareWebEngineProcess has run in this process: for code that starts
/// the engine on a program's behalf and must not prepare it twice.
NAVORIN_EXPORT bool WebEngineProcessPrepared();

}  // namespace browser
