#pragma once

/// @file
/// The tagged value that crosses the boundary in events and late-bound reads.

#include <navorin/Export.h>
#include <navorin/com/Bstr.h>
#include <navorin/com/Dispatch.h>
#include <navorin/com/Unknown.h>

#include <cstdint>
#include <string>

namespace com {

/// The boundary's Boolean: VARIANT_TRUE (all bits set) or VARIANT_FALSE.
using VARIANT_BOOL = std::int16_t;
/// True, as the platform writes it.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
/// False.
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

/// Which member of a VARIANT holds its value.
enum VARTYPE : std::uint16_t {
    VT_EMPTY = 0,     ///< No value.
    VT_I4 = 3,        ///< lVal, a 32-bit integer.
    VT_BSTR = 8,      ///< bstrVal, a string.
    VT_DISPATCH = 9,  ///< pdispVal, an object.
    VT_ERROR = 10,    ///< scode, a status (DISP_E_PARAMNOTFOUND for a left-out argument).
    VT_BOOL = 11,     ///< boolVal, a VARIANT_BOOL.
};

/// The tagged value of the kinds that cross the boundary. The dispatch member is
/// owned through ComPtr, so copying or clearing a VARIANT counts correctly.
struct NAVORIN_EXPORT VARIANT {
    VARTYPE vt = VT_EMPTY;                 ///< Which of the members below holds the value.
    std::int32_t lVal = 0;                 ///< The value when vt is VT_I4.
    VARIANT_BOOL boolVal = VARIANT_FALSE;  ///< The value when vt is VT_BOOL.
    HRESULT scode = S_OK;                  ///< The value when vt is VT_ERROR.
    BSTR bstrVal;                          ///< The value when vt is VT_BSTR.
    ComPtr<IDispatch> pdispVal;            ///< The value when vt is VT_DISPATCH.

    /// An integer.
    static VARIANT I4(std::int32_t v)
    {
        VARIANT r;
        r.vt = VT_I4;
        r.lVal = v;
        return r;
    }
    /// A string.
    static VARIANT Str(BSTR v)
    {
        VARIANT r;
        r.vt = VT_BSTR;
        r.bstrVal = std::move(v);
        return r;
    }
    /// A Boolean, as VARIANT_TRUE or VARIANT_FALSE.
    static VARIANT Bool(bool v)
    {
        VARIANT r;
        r.vt = VT_BOOL;
        r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    /// An object, holding a reference to it.
    static VARIANT Dispatch(ComPtr<IDispatch> v)
    {
        VARIANT r;
        r.vt = VT_DISPATCH;
        r.pdispVal = std::move(v);
        return r;
    }
    /// An optional argument that is left out.
    static VARIANT Missing()
    {
        VARIANT r;
        r.vt = VT_ERROR;
        r.scode = DISP_E_PARAMNOTFOUND;
        return r;
    }
    /// Whether this is an argument left out (Missing()).
    bool IsMissing() const { return vt == VT_ERROR && scode == DISP_E_PARAMNOTFOUND; }
};

/// Releases whatever the value holds and leaves it VT_EMPTY.
inline void VariantClear(VARIANT* v)
{
    if (v) *v = VARIANT{};
}

}  // namespace com
