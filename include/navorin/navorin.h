#pragma once

/// @file
/// The whole public API, in one include.

// Everything a program needs to automate pages in a browser control on the real
// engine: the Qt-free core (the boundary, the class library, TNavorin), the
// control and the engine's process set-up, and the face over them (navorin::Session).
#include <navorin/core.h>

#include <navorin/control/BrowserControl.h>
#include <navorin/control/BrowserEngine.h>
#include <navorin/control/PageDialog.h>
#include <navorin/session/Page.h>
#include <navorin/session/Session.h>
#include <navorin/webengine/WebEngineBackend.h>
#include <navorin/webengine/WebEngineProcess.h>
