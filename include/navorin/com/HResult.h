#pragma once

#include <navorin/Export.h>

#include <cstdint>
#include <string>

namespace com {

// 32-bit signed status; the sign bit means failure.
using HRESULT = std::int32_t;

constexpr HRESULT MakeHResult(std::uint32_t bits) noexcept { return static_cast<HRESULT>(bits); }

constexpr bool Failed(HRESULT hr) noexcept { return hr < 0; }
constexpr bool Succeeded(HRESULT hr) noexcept { return hr >= 0; }

// The platform's values, so that codes read the same in logs and in error boxes.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
inline constexpr HRESULT E_TIMEOUT = MakeHResult(0x800705B4u);          // HRESULT_FROM_WIN32(ERROR_TIMEOUT)
inline constexpr HRESULT E_PROCESS_ABORTED = MakeHResult(0x8007042Bu);  // HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED)
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
inline constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = MakeHResult(0x80040100u);
inline constexpr HRESULT OLECMDERR_E_CANCELED = MakeHResult(0x80040103u);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108u);
inline constexpr HRESULT RPC_E_SERVERFAULT = MakeHResult(0x80010105u);
// A call out made where the caller is itself answering a call.
inline constexpr HRESULT RPC_E_CANTCALLOUT_ININPUTSYNCCALL = MakeHResult(0x8001010Du);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001u);
inline constexpr HRESULT STG_E_ACCESSDENIED = MakeHResult(0x80030005u);
inline constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001Du);
inline constexpr HRESULT STG_E_READFAULT = MakeHResult(0x8003001Eu);
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009u);

// The system's message text for a status, or an empty string for codes this layer
// does not know (the caller then falls back to a code-only message).
NAVORIN_EXPORT std::u16string SystemMessageText(HRESULT hr);

}  // namespace com
