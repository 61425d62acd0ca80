#pragma once

/// @file
/// The browser control's automation interface and its events.

#include <navorin/Export.h>
#include <navorin/com/Dispatch.h>
#include <navorin/com/Variant.h>

#include <cstdint>

namespace com {

/// The document, as IWebBrowser2's Invoke reads it (VT_DISPATCH).
inline constexpr DISPID DISPID_DOCUMENT = 203;
/// The ready state, as IWebBrowser2's Invoke reads it (VT_I4, a READYSTATE).
inline constexpr DISPID DISPID_READYSTATE = -525;
/// The top document's address (VT_BSTR).
inline constexpr DISPID DISPID_LOCATIONURL = 211;

/// The event ids of DWebBrowserEvents2, as the platform numbers them: BeforeNavigate2.
inline constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
/// NavigateComplete2.
inline constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
/// DocumentComplete.
inline constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;
/// NavigateError.
inline constexpr DISPID DISPID_NAVIGATEERROR = 271;

/// How far the top document has loaded.
enum READYSTATE : std::int32_t {
    READYSTATE_UNINITIALIZED = 0,  ///< No document yet.
    READYSTATE_LOADING = 1,        ///< A navigation is under way.
    READYSTATE_LOADED = 2,         ///< The response has come; the document is not parsed yet.
    READYSTATE_INTERACTIVE = 3,    ///< The document is parsed and may be read; its resources still load.
    READYSTATE_COMPLETE = 4,       ///< The document and its resources are loaded.
};

/// The commands ExecWB starts.
enum OLECMDID : std::int32_t {
    OLECMDID_PRINT = 6,         ///< Print the page.
    OLECMDID_PRINTPREVIEW = 7,  ///< Show the print preview.
    OLECMDID_PAGESETUP = 8,     ///< Show the page-setup dialog.
};

/// Whether ExecWB's command asks a person first.
enum OLECMDEXECOPT : std::int32_t {
    OLECMDEXECOPT_DODEFAULT = 0,       ///< As the command does by default.
    OLECMDEXECOPT_PROMPTUSER = 1,      ///< With its dialog.
    OLECMDEXECOPT_DONTPROMPTUSER = 2,  ///< Without a dialog, on the kept settings.
    OLECMDEXECOPT_SHOWHELP = 3,        ///< Show the command's help.
};

/// The browser control's automation interface. Its Invoke answers property reads of
/// DISPID_DOCUMENT (VT_DISPATCH, empty when there is no document) and
/// DISPID_READYSTATE (VT_I4).
class NAVORIN_EXPORT IWebBrowser2 : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IWebBrowser2"};

    /// Returns at once; the events report the load. Left-out arguments are
    /// VARIANT::Missing().
    virtual HRESULT Navigate(const BSTR& url, const VARIANT& flags, const VARIANT& targetFrameName,
                             const VARIANT& postData, const VARIANT& headers) = 0;
    /// Starts a print command. pvaIn is unused, and pvaOut, when given, is emptied.
    virtual HRESULT ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) = 0;
    /// How far the top document has loaded.
    virtual HRESULT get_ReadyState(READYSTATE* state) = 0;
    /// The top document (an IHTMLDocument2), empty when there is none.
    virtual HRESULT get_Document(ComPtr<IDispatch>* document) = 0;
    /// The address of the document the top frame shows ("" before the first).
    virtual HRESULT get_LocationURL(BSTR* url) = 0;

protected:
    ~IWebBrowser2() = default;
};

/// The control's events, delivered synchronously on the UI thread. pDisp is the
/// top frame's (the control's own) dispatch object or a subframe's; NavigateComplete2,
/// NavigateError and DocumentComplete of one frame carry the same pointer value.
class NAVORIN_EXPORT DWebBrowserEvents2 {
public:
    /// A frame is about to navigate to URL; setting *Cancel to VARIANT_TRUE stops it.
    virtual void BeforeNavigate2(IDispatch* pDisp, VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName,
                                 VARIANT* PostData, VARIANT* Headers, VARIANT_BOOL* Cancel) = 0;
    /// The frame's navigation to URL has its response; its document is on the way.
    virtual void NavigateComplete2(IDispatch* pDisp, VARIANT* URL) = 0;
    /// The frame's document at URL is complete.
    virtual void DocumentComplete(IDispatch* pDisp, VARIANT* URL) = 0;
    /// A navigation of that frame failed. StatusCode (VT_I4) is the HTTP status
    /// (400 or more) or the engine's negative network error code. DocumentComplete
    /// still follows, with whatever the engine shows instead.
    virtual void NavigateError(IDispatch* pDisp, VARIANT* URL, VARIANT* TargetFrameName, VARIANT* StatusCode,
                               VARIANT_BOOL* Cancel) = 0;

protected:
    /// Made only as part of a sink.
    DWebBrowserEvents2() = default;
    /// Copied only as part of a sink.
    DWebBrowserEvents2(const DWebBrowserEvents2&) = default;
    /// Assigned only as part of a sink.
    DWebBrowserEvents2& operator=(const DWebBrowserEvents2&) = default;
    ~DWebBrowserEvents2() = default;
};

}  // namespace com
