#pragma once

// How TNavorin reads the control: its late-bound properties, interface queries
// and the document's forms, shared by the operations and the load of HTML.

#include <navorin/classlib/Classes.h>
#include <navorin/classlib/OleError.h>
#include <navorin/classlib/SysUtils.h>
#include <navorin/com/ComObject.h>
#include <navorin/mshtml/HtmlDocument.h>
#include <navorin/mshtml/WebBrowser.h>

#include <cstdint>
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

// Handlers run while a call waits on the page, and one may destroy the control.
// The call holds the control's browser object until it returns, so whatever it
// does after a wait, a read's second try included, goes through a live object,
// which then answers that the control has been destroyed. Between calls nothing
// is held.
inline com::ComPtr<com::IWebBrowser2> HoldForTheCall(com::IWebBrowser2* browser)
{
    return com::ComPtr<com::IWebBrowser2>(browser);
}

inline com::ComPtr<com::IHTMLDocument2> HtmlDocument(com::IWebBrowser2& browser)
{
    return Query<com::IHTMLDocument2>(ReadDocument(browser));
}

inline com::ComPtr<com::IHTMLElementCollection> FormsOf(com::IWebBrowser2& browser)
{
    const com::ComPtr<com::IHTMLDocument2> document = HtmlDocument(browser);
    if (!document) return nullptr;
    com::ComPtr<com::IHTMLElementCollection> forms;
    classlib::OleCheck(document->get_forms(&forms));
    return Query<com::IHTMLElementCollection>(forms);
}

// The empty string is an empty BSTR, which is what VARIANT::Str of it holds.
inline com::VARIANT StrArg(const classlib::UnicodeString& s) { return com::VARIANT::Str(s); }

inline com::ComPtr<com::IHTMLElement> FieldByName(com::IHTMLFormElement& form, const classlib::UnicodeString& fieldName)
{
    com::ComPtr<com::IDispatch> item;
    classlib::OleCheck(form.item(StrArg(fieldName), StrArg({}), &item));
    return Query<com::IHTMLElement>(item);
}

inline classlib::UnicodeString TagName(com::IHTMLElement& element)
{
    com::BSTR tag;
    classlib::OleCheck(element.get_tagName(&tag));
    return tag;
}

// Visits each item of a collection or form in order, as interface I (null when the
// item is not one), asking item(position, second) as the document expects; the
// visit returns false to stop.
template <typename I, typename Collection, typename Visit>
void ForEachItem(Collection& from, const com::VARIANT& second, Visit visit)
{
    std::int32_t length = 0;
    classlib::OleCheck(from.get_length(&length));
    for (std::int32_t i = 0; i < length; ++i) {
        com::ComPtr<com::IDispatch> item;
        classlib::OleCheck(from.item(com::VARIANT::I4(i), second, &item));
        if (!visit(Query<I>(item))) return;
    }
}

// A read that starts afresh reads the document the control shows now. Should that
// document be replaced while the read is under way, what it brought is of neither
// document: the read goes again once, from the new one, and what it added to list
// is taken back first. Only reads go again: a write or a submit that met a
// replaced document may have happened, and must not happen twice.
template <typename Read>
auto ReadAfresh(classlib::TStrings* list, const Read& read) -> decltype(read())
{
    const int count = list ? list->Count() : 0;
    try {
        return read();
    } catch (const classlib::EOleSysError& e) {
        if (e.ErrorCode() != com::RPC_E_DISCONNECTED) throw;
    }
    while (list && list->Count() > count) list->Delete(list->Count() - 1);
    return read();
}

}  // namespace navorin::detail
