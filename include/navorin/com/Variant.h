#pragma once

#include <navorin/Export.h>
#include <navorin/com/Bstr.h>
#include <navorin/com/Dispatch.h>
#include <navorin/com/Unknown.h>

#include <cstdint>
#include <string>

namespace com {

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARTYPE : std::uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
};

// The tagged value of the kinds that cross the boundary. The dispatch member is
// owned through ComPtr, so copying or clearing a VARIANT counts correctly.
struct NAVORIN_EXPORT VARIANT {
    VARTYPE vt = VT_EMPTY;
    std::int32_t lVal = 0;
    VARIANT_BOOL boolVal = VARIANT_FALSE;
    HRESULT scode = S_OK;
    BSTR bstrVal;
    ComPtr<IDispatch> pdispVal;

    static VARIANT I4(std::int32_t v)
    {
        VARIANT r;
        r.vt = VT_I4;
        r.lVal = v;
        return r;
    }
    static VARIANT Str(BSTR v)
    {
        VARIANT r;
        r.vt = VT_BSTR;
        r.bstrVal = std::move(v);
        return r;
    }
    static VARIANT Bool(bool v)
    {
        VARIANT r;
        r.vt = VT_BOOL;
        r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static VARIANT Dispatch(ComPtr<IDispatch> v)
    {
        VARIANT r;
        r.vt = VT_DISPATCH;
        r.pdispVal = std::move(v);
        return r;
    }
    // An optional argument that is left out.
    static VARIANT Missing()
    {
        VARIANT r;
        r.vt = VT_ERROR;
        r.scode = DISP_E_PARAMNOTFOUND;
        return r;
    }
    bool IsMissing() const { return vt == VT_ERROR && scode == DISP_E_PARAMNOTFOUND; }
};

// Releases whatever the value holds and leaves it VT_EMPTY.
inline void VariantClear(VARIANT* v)
{
    if (v) *v = VARIANT{};
}

}  // namespace com
