/*
 * Answers a program's IWebBrowser2 calls by forwarding them to the backend through Host. A call
 * first checks its thread, then empties its output, then checks that the backend is still
 * attached, so a failure after that leaves no stale value. Invoke serves two property reads
 * through the same getters and turns their failures into EXCEPINFO.
 */
#include "browser/webengine/WebBrowserObject.h"

#include "browser/webengine/Messages.h"
#include <navorin/com/ErrorInfo.h>

#include <QString>

namespace browser {

namespace {

// scode is the failure itself: for DISP_E_EXCEPTION, the status of the property's
// own read, so that a caller tells a destroyed control from any other failure.
[[nodiscard]] com::HRESULT fillException(com::EXCEPINFO* excepInfo, com::HRESULT hr, com::BSTR description,
                                         com::HRESULT scode)
{
    if (excepInfo) {
        *excepInfo = com::EXCEPINFO{};
        excepInfo->bstrSource = messages::kSourceWebBrowser;
        // Copied here and moved only in the return below; the other order would leave the caller's
        // description empty.
        excepInfo->bstrDescription = description;
        excepInfo->scode = scode;
    }
    return com::Fail(hr, std::move(description), messages::kSourceWebBrowser);
}

// For failures where the returned status is itself the cause, so scode repeats it.
[[nodiscard]] com::HRESULT fillException(com::EXCEPINFO* excepInfo, com::HRESULT hr, com::BSTR description)
{
    return fillException(excepInfo, hr, std::move(description), hr);
}

// A property read that failed, as late binding reports it.
[[nodiscard]] com::HRESULT propertyFailed(com::EXCEPINFO* excepInfo, com::HRESULT readStatus)
{
    // Picks up the text the failed getter left, before fillException calls com::Fail again.
    // Reading ReadyState after detach() thus returns DISP_E_EXCEPTION with scode
    // RPC_E_DISCONNECTED and the destroyed message.
    auto info = com::GetErrorInfo();
    return fillException(excepInfo, com::DISP_E_EXCEPTION, info ? info->description : com::BSTR(), readStatus);
}

}  // namespace

// The backend passes itself while it is still being constructed, so the pointer is stored and not
// called here.
WebBrowserObject::WebBrowserObject(Host* backend) : backend_(backend) {}

com::HRESULT WebBrowserObject::gone() const
{
    return com::Fail(com::RPC_E_DISCONNECTED, messages::kDestroyed, messages::kSourceWebBrowser);
}

com::HRESULT WebBrowserObject::Invoke(com::DISPID dispIdMember, std::uint16_t flags, com::VARIANT* result,
                                      com::EXCEPINFO* excepInfo)
{
    thread_.verify("IWebBrowser2::Invoke");
    if (!result) return fillException(excepInfo, com::E_POINTER, messages::kNoPlaceForValue);
    com::VariantClear(result);
    // The flag is tested as a bit: a combined method and property-get call (1 | 2 = 3) passes, a
    // plain method call (1) or a property put (4) does not.
    if (!(flags & com::DISPATCH_PROPERTYGET) ||
        (dispIdMember != com::DISPID_READYSTATE && dispIdMember != com::DISPID_DOCUMENT)) {
        return fillException(excepInfo, com::DISP_E_MEMBERNOTFOUND,
                             QString::fromUtf16(messages::kNoBrowserProperty).arg(dispIdMember).toStdU16String());
    }
    if (dispIdMember == com::DISPID_READYSTATE) {
        com::READYSTATE state{};
        if (const auto hr = get_ReadyState(&state); com::Failed(hr)) return propertyFailed(excepInfo, hr);
        *result = com::VARIANT::I4(state);
        return com::S_OK;
    }
    com::ComPtr<com::IDispatch> document;
    if (const auto hr = get_Document(&document); com::Failed(hr)) return propertyFailed(excepInfo, hr);
    *result = com::VARIANT::Dispatch(std::move(document));
    return com::S_OK;
}

// Only the address is passed on; flags, target frame, post data and headers are ignored.
com::HRESULT WebBrowserObject::Navigate(const com::BSTR& url, const com::VARIANT&, const com::VARIANT&,
                                        const com::VARIANT&, const com::VARIANT&)
{
    thread_.verify("IWebBrowser2::Navigate");
    if (!backend_) return gone();
    // Event handlers run inside this call and may destroy the backend, so nothing here uses
    // backend_ afterwards.
    return backend_->navigate(url);
}

com::HRESULT WebBrowserObject::ExecWB(com::OLECMDID cmdID, com::OLECMDEXECOPT cmdexecopt, com::VARIANT*,
                                      com::VARIANT* pvaOut)
{
    thread_.verify("IWebBrowser2::ExecWB");
    // The output is emptied even when the command fails, and no command fills it; the input
    // argument is ignored.
    com::VariantClear(pvaOut);
    if (!backend_) return gone();
    return backend_->execWB(cmdID, cmdexecopt);
}

com::HRESULT WebBrowserObject::get_ReadyState(com::READYSTATE* state)
{
    thread_.verify("IWebBrowser2::get_ReadyState");
    if (!state) return com::E_POINTER;
    *state = com::READYSTATE_UNINITIALIZED;
    if (!backend_) return gone();
    *state = backend_->readyState();
    return com::S_OK;
}

// Before the first document this succeeds with a null pointer, so callers must test the pointer as
// well as the status.
com::HRESULT WebBrowserObject::get_Document(com::ComPtr<com::IDispatch>* document)
{
    thread_.verify("IWebBrowser2::get_Document");
    if (!document) return com::E_POINTER;
    document->reset();
    if (!backend_) return gone();
    *document = backend_->document();
    return com::S_OK;
}

com::HRESULT WebBrowserObject::get_LocationURL(com::BSTR* url)
{
    thread_.verify("IWebBrowser2::get_LocationURL");
    if (!url) return com::E_POINTER;
    url->clear();
    if (!backend_) return gone();
    *url = backend_->locationUrl();
    return com::S_OK;
}

}  // namespace browser
