#pragma once

/// @file
/// Status codes, as every call across the boundary returns them.

#include <navorin/Export.h>

#include <cstdint>
#include <string>

namespace com {

/// 32-bit signed status; the sign bit means failure.
using HRESULT = std::int32_t;

/// The status whose bits the platform writes as bits (0x80004005u is E_FAIL).
constexpr HRESULT MakeHResult(std::uint32_t bits) noexcept { return static_cast<HRESULT>(bits); }

/// Whether hr is a failure, whatever its code.
constexpr bool Failed(HRESULT hr) noexcept { return hr < 0; }
/// Whether hr is a success: S_OK, S_FALSE or another non-negative code.
constexpr bool Succeeded(HRESULT hr) noexcept { return hr >= 0; }

// The platform's values, so that codes read the same in logs and in error boxes.
/// Success.
inline constexpr HRESULT S_OK = 0;
/// Success with a "no": the end of a stream, nothing to do.
inline constexpr HRESULT S_FALSE = 1;
/// The object does not implement the member.
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
/// The object does not offer the interface asked for.
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
/// A pointer that must not be null was.
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
/// The operation was stopped before it ended.
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
/// A failure with no more particular code.
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
/// Called in a state that does not allow it: waits nested too deeply, a print under way.
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
/// Refused, as a path that is neither a regular file nor a folder is.
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
/// A handle that is not valid.
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
/// Memory ran out.
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
/// An argument is out of the member's range.
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
/// A call into the page passed the control's call timeout (HRESULT_FROM_WIN32(ERROR_TIMEOUT)).
inline constexpr HRESULT E_TIMEOUT = MakeHResult(0x800705B4u);
/// The page's renderer ended during the call (HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED)).
inline constexpr HRESULT E_PROCESS_ABORTED = MakeHResult(0x8007042Bu);
/// Invoke was asked for a member the object has not.
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
/// An optional argument left out; see VARIANT::Missing().
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
/// A value of the wrong kind.
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
/// The member failed; its EXCEPINFO says why.
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
/// The wrong number of arguments.
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
/// ExecWB was given a command the control does not know.
inline constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = MakeHResult(0x80040100u);
/// The command was cancelled.
inline constexpr HRESULT OLECMDERR_E_CANCELED = MakeHResult(0x80040103u);
/// The browser control has been destroyed.
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108u);
/// The object failed inside the call.
inline constexpr HRESULT RPC_E_SERVERFAULT = MakeHResult(0x80010105u);
/// A call out made where the caller is itself answering a call.
inline constexpr HRESULT RPC_E_CANTCALLOUT_ININPUTSYNCCALL = MakeHResult(0x8001010Du);
/// The stream cannot do that: an unknown origin, a seek or size it refused.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001u);
/// The stream may not be read or written so.
inline constexpr HRESULT STG_E_ACCESSDENIED = MakeHResult(0x80030005u);
/// Writing to the stream failed.
inline constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001Du);
/// Reading from the stream failed.
inline constexpr HRESULT STG_E_READFAULT = MakeHResult(0x8003001Eu);
/// The stream takes no more bytes (a full disk, for one).
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070u);
/// A null buffer or out pointer.
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009u);

/// The system's message text for a status, or an empty string for codes this layer
/// does not know (the caller then falls back to a code-only message).
NAVORIN_EXPORT std::u16string SystemMessageText(HRESULT hr);

}  // namespace com
