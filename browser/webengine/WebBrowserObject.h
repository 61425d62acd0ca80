#pragma once

#include "browser/webengine/ThreadCheck.h"
#include <navorin/com/ComObject.h>
#include <navorin/mshtml/WebBrowser.h>

namespace browser {

// The control's IWebBrowser2. It never owns the backend: once the backend is gone
// every member fails with RPC_E_DISCONNECTED and a description.
class WebBrowserObject final : public com::ComObject<com::IWebBrowser2> {
public:
    // What the members do, on the backend.
    class Host {
    public:
        [[nodiscard]] virtual com::HRESULT navigate(const com::BSTR& url) = 0;
        [[nodiscard]] virtual com::HRESULT execWB(com::OLECMDID cmdID, com::OLECMDEXECOPT option) = 0;
        virtual com::READYSTATE readyState() const = 0;
        virtual com::ComPtr<com::IDispatch> document() const = 0;
        virtual com::BSTR locationUrl() const = 0;

    protected:
        ~Host() = default;
    };

    explicit WebBrowserObject(Host* backend);
    // The backend is going: from now on every member fails.
    void detach() { backend_ = nullptr; }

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

    ThreadCheck thread_;
    Host* backend_;
};

}  // namespace browser
