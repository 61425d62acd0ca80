#pragma once

#include <navorin/Export.h>
#include <navorin/com/Dispatch.h>
#include <navorin/com/Variant.h>

#include <cstdint>

namespace com {

inline constexpr DISPID DISPID_DOCUMENT = 203;
inline constexpr DISPID DISPID_READYSTATE = -525;
inline constexpr DISPID DISPID_LOCATIONURL = 211;

inline constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
inline constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
inline constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;
inline constexpr DISPID DISPID_NAVIGATEERROR = 271;

enum READYSTATE : std::int32_t {
    READYSTATE_UNINITIALIZED = 0,
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
};

enum OLECMDID : std::int32_t {
    OLECMDID_PRINT = 6,
    OLECMDID_PRINTPREVIEW = 7,
    OLECMDID_PAGESETUP = 8,
};

enum OLECMDEXECOPT : std::int32_t {
    OLECMDEXECOPT_DODEFAULT = 0,
    OLECMDEXECOPT_PROMPTUSER = 1,
    OLECMDEXECOPT_DONTPROMPTUSER = 2,
    OLECMDEXECOPT_SHOWHELP = 3,
};

// The browser control's automation interface. Its Invoke answers property reads of
// DISPID_DOCUMENT (VT_DISPATCH, empty when there is no document) and
// DISPID_READYSTATE (VT_I4).
class NAVORIN_EXPORT IWebBrowser2 : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IWebBrowser2"};

    // Returns at once; the events report the load. Left-out arguments are
    // VARIANT::Missing().
    virtual HRESULT Navigate(const BSTR& url, const VARIANT& flags, const VARIANT& targetFrameName,
                             const VARIANT& postData, const VARIANT& headers) = 0;
    virtual HRESULT ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) = 0;
    virtual HRESULT get_ReadyState(READYSTATE* state) = 0;
    virtual HRESULT get_Document(ComPtr<IDispatch>* document) = 0;
    // The address of the document the top frame shows ("" before the first).
    virtual HRESULT get_LocationURL(BSTR* url) = 0;

protected:
    ~IWebBrowser2() = default;
};

// The control's events, delivered synchronously on the UI thread. pDisp is the
// top frame's (the control's own) dispatch object or a subframe's; NavigateComplete2,
// NavigateError and DocumentComplete of one frame carry the same pointer value.
class NAVORIN_EXPORT DWebBrowserEvents2 {
public:
    virtual void BeforeNavigate2(IDispatch* pDisp, VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName,
                                 VARIANT* PostData, VARIANT* Headers, VARIANT_BOOL* Cancel) = 0;
    virtual void NavigateComplete2(IDispatch* pDisp, VARIANT* URL) = 0;
    virtual void DocumentComplete(IDispatch* pDisp, VARIANT* URL) = 0;
    // A navigation of that frame failed. StatusCode (VT_I4) is the HTTP status
    // (400 or more) or the engine's negative network error code. DocumentComplete
    // still follows, with whatever the engine shows instead.
    virtual void NavigateError(IDispatch* pDisp, VARIANT* URL, VARIANT* TargetFrameName, VARIANT* StatusCode,
                               VARIANT_BOOL* Cancel) = 0;

protected:
    DWebBrowserEvents2() = default;
    DWebBrowserEvents2(const DWebBrowserEvents2&) = default;
    DWebBrowserEvents2& operator=(const DWebBrowserEvents2&) = default;
    ~DWebBrowserEvents2() = default;
};

}  // namespace com
