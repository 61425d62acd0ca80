#pragma once

// How TNavorin reads the control: its late-bound properties and interface
// queries, shared by the operations and the load of HTML.

#include <navorin/classlib/OleError.h>
#include <navorin/classlib/SysUtils.h>
#include <navorin/com/ComObject.h>
#include <navorin/mshtml/WebBrowser.h>

#include <utility>

namespace navorin::detail {

// The control's properties are late bound, as its automation interface offers them.
// Any status but S_OK is a failure here, as the control's property reads are.
inline com::VARIANT ReadBrowserProperty(com::IWebBrowser2& browser, com::DISPID id)
{
    com::VARIANT value;
    com::EXCEPINFO info;
    const com::HRESULT hr = browser.Invoke(id, com::DISPATCH_PROPERTYGET, &value, &info);
    if (hr != com::S_OK) {
        const com::HRESULT code = (hr == com::DISP_E_EXCEPTION && com::Failed(info.scode)) ? info.scode : hr;
        throw classlib::EOleSysError(info.bstrDescription, code, info.bstrSource, info.bstrHelpFile,
                                     info.dwHelpContext);
    }
    return value;
}

inline com::ComPtr<com::IDispatch> ReadDocument(com::IWebBrowser2& browser)
{
    com::VARIANT value = ReadBrowserProperty(browser, com::DISPID_DOCUMENT);
    if (value.vt == com::VT_EMPTY) return nullptr;
    if (value.vt != com::VT_DISPATCH) throw classlib::EOleSysError({}, com::DISP_E_TYPEMISMATCH);
    return std::move(value.pdispVal);
}

inline com::READYSTATE ReadReadyState(com::IWebBrowser2& browser)
{
    const com::VARIANT value = ReadBrowserProperty(browser, com::DISPID_READYSTATE);
    if (value.vt != com::VT_I4) throw classlib::EOleSysError({}, com::DISP_E_TYPEMISMATCH);
    return static_cast<com::READYSTATE>(value.lVal);
}

// Empty in, empty out; a refusal is the interface-cast error.
template <typename I, typename T>
com::ComPtr<I> Query(const com::ComPtr<T>& from)
{
    com::ComPtr<I> out;
    classlib::IntfCheck(from.As(&out));
    if (from && !out) throw classlib::EIntfCastError();
    return out;
}

}  // namespace navorin::detail
