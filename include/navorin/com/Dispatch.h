#pragma once

#include <navorin/Export.h>
#include <navorin/com/Bstr.h>
#include <navorin/com/Unknown.h>

#include <cstdint>

namespace com {

struct VARIANT;

using DISPID = std::int32_t;

enum DispatchFlags : std::uint16_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
};

// What a failing late-bound call reports about itself.
struct NAVORIN_EXPORT EXCEPINFO {
    std::uint16_t wCode = 0;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    std::uint32_t dwHelpContext = 0;
    HRESULT scode = S_OK;
};

// Late binding, reduced to what crosses: a property read by dispatch id, with no
// arguments. Anything else is DISP_E_MEMBERNOTFOUND.
class NAVORIN_EXPORT IDispatch : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr IID iid{"IDispatch"};

    // On DISP_E_EXCEPTION (or any failure) excepInfo, when given, says why.
    virtual HRESULT Invoke(DISPID dispIdMember, std::uint16_t flags, VARIANT* result, EXCEPINFO* excepInfo) = 0;

protected:
    ~IDispatch() = default;
};

}  // namespace com
