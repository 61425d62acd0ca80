/*
 * Declares the COM object through which a program drives the control, by typed calls or by member
 * number through Invoke, on the thread that created it.
 */
#pragma once

#include "browser/webengine/ThreadCheck.h"
#include <navorin/com/ComObject.h>
#include <navorin/mshtml/WebBrowser.h>

#include <QPointer>

namespace browser {

class WebEngineBackendPrivate;

// The control's IWebBrowser2. It never owns the backend: once the backend is gone
// every member fails with RPC_E_DISCONNECTED and a description.
class WebBrowserObject final : public com::ComObject<com::IWebBrowser2> {
public:
    explicit WebBrowserObject(WebEngineBackendPrivate* backend);

    com::HRESULT Invoke(com::DISPID dispIdMember, std::uint16_t flags, com::VARIANT* result,
                        com::EXCEPINFO* excepInfo) override;
    com::HRESULT Navigate(const com::BSTR& url, const com::VARIANT& flags, const com::VARIANT& targetFrameName,
                          const com::VARIANT& postData, const com::VARIANT& headers) override;
    com::HRESULT ExecWB(com::OLECMDID cmdID, com::OLECMDEXECOPT cmdexecopt, com::VARIANT* pvaIn,
                        com::VARIANT* pvaOut) override;
    com::HRESULT get_ReadyState(com::READYSTATE* state) override;
    com::HRESULT get_Document(com::ComPtr<com::IDispatch>* document) override;
    com::HRESULT get_LocationURL(com::BSTR* url) override;

private:
    [[nodiscard]] com::HRESULT gone() const;

    // Records the constructing thread's id, so the object must be made on the thread that will
    // call it.
    ThreadCheck thread_;
    // Becomes null by itself when the backend is destroyed, which can happen while callers still
    // hold references, so it is tested before each use.
    QPointer<WebEngineBackendPrivate> backend_;
};

}  // namespace browser
