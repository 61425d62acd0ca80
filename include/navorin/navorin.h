#pragma once

// Everything a program needs to automate pages in a browser control on the real
// engine: the boundary, the class library, TNavorin, the control and the engine's
// process set-up.
#include <navorin/com/Bstr.h>
#include <navorin/com/ComObject.h>
#include <navorin/com/Dispatch.h>
#include <navorin/com/ErrorInfo.h>
#include <navorin/com/HResult.h>
#include <navorin/com/Stream.h>
#include <navorin/com/Unknown.h>
#include <navorin/com/Variant.h>
#include <navorin/mshtml/HtmlDocument.h>
#include <navorin/mshtml/WebBrowser.h>

#include <navorin/classlib/Application.h>
#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/FileReplacement.h>
#include <navorin/classlib/OleError.h>
#include <navorin/classlib/StreamAdapter.h>
#include <navorin/classlib/SysUtils.h>

#include <navorin/page_automation/Navorin.h>

#include <navorin/control/BrowserControl.h>
#include <navorin/control/BrowserEngine.h>
#include <navorin/control/PageDialog.h>
#include <navorin/webengine/WebEngineBackend.h>
#include <navorin/webengine/WebEngineProcess.h>
