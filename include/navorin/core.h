#pragma once

/// @file
/// The Qt-free part of the library, in one include.

// The Qt-free part (Navorin::Core, navorin-core): the COM-style boundary, the
// class library and TNavorin, for a program that gets its browser object
// elsewhere. <navorin/navorin.h> adds the control and the real engine.
#include <navorin/Version.h>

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
#include <navorin/classlib/OleError.h>
#include <navorin/classlib/StreamAdapter.h>
#include <navorin/classlib/SysUtils.h>

#include <navorin/page_automation/Navorin.h>
