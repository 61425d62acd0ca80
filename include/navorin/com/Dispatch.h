#pragma once

/// @file
/// Late binding, as far as the browser's objects need it.

#include <navorin/Export.h>
#include <navorin/com/Bstr.h>
#include <navorin/com/Unknown.h>

#include <cstdint>

namespace com {

struct VARIANT;

/// The number by which Invoke names a member.
using DISPID = std::int32_t;

/// What Invoke is asked to do with the member.
enum DispatchFlags : std::uint16_t {
    DISPATCH_METHOD = 1,       ///< Call it.
    DISPATCH_PROPERTYGET = 2,  ///< Read it; the only kind the boundary answers.
    DISPATCH_PROPERTYPUT = 4,  ///< Write it.
};

/// What a failing late-bound call reports about itself.
struct NAVORIN_EXPORT EXCEPINFO {
    std::uint16_t wCode = 0;          ///< An error number of the object's own, or 0 when scode says it.
    BSTR bstrSource;                  ///< Who failed.
    BSTR bstrDescription;             ///< Why, in a sentence for a person.
    BSTR bstrHelpFile;                ///< Where more help is, if anywhere.
    std::uint32_t dwHelpContext = 0;  ///< The topic in that help file.
    HRESULT scode = S_OK;             ///< The failure's status.
};

/// Late binding, reduced to what crosses: a property read by dispatch id, with no
/// arguments. Anything else is DISP_E_MEMBERNOTFOUND.
class NAVORIN_EXPORT IDispatch : public IUnknown {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IUnknown;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IDispatch"};

    /// Reads the member dispIdMember into *result (flags DISPATCH_PROPERTYGET). On
    /// DISP_E_EXCEPTION (or any failure) excepInfo, when given, says why.
    virtual HRESULT Invoke(DISPID dispIdMember, std::uint16_t flags, VARIANT* result, EXCEPINFO* excepInfo) = 0;

protected:
    ~IDispatch() = default;
};

}  // namespace com
