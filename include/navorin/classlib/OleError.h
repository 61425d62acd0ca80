#pragma once

/// @file
/// The exception for a failure status, and the checks that raise it.

#include <navorin/Export.h>
#include <navorin/classlib/SysUtils.h>
#include <navorin/com/ErrorInfo.h>
#include <navorin/com/HResult.h>

#include <cstdint>
#include <optional>

namespace classlib {

/// A failure status of the browser or its document, with what the failing object
/// said about it. The message is its description with trailing blanks, control
/// characters and full stops trimmed; otherwise the system's text for the code,
/// trimmed the same way; otherwise "OLE error %.8X".
class NAVORIN_EXPORT EOleSysError : public Exception {
public:
    /// For errorCode, with what the failing object said (see the class).
    EOleSysError(const UnicodeString& description, com::HRESULT errorCode, UnicodeString source = {},
                 UnicodeString helpFile = {}, std::uint32_t helpContext = 0);

    /// The failure status.
    com::HRESULT ErrorCode() const noexcept { return errorCode_; }
    /// Who failed, as the failing object said.
    const UnicodeString& Source() const noexcept { return source_; }
    /// Where more help is, if anywhere.
    const UnicodeString& HelpFile() const noexcept { return helpFile_; }
    /// The topic in that help file.
    std::uint32_t HelpContext() const noexcept { return helpContext_; }

    /// The message rules, on their own.
    static UnicodeString MessageFor(const UnicodeString& description, com::HRESULT errorCode);

private:
    com::HRESULT errorCode_;
    UnicodeString source_;
    UnicodeString helpFile_;
    std::uint32_t helpContext_;
};

/// Raises EOleSysError for a failure status, taking the thread's error information
/// as its description. Any success status (S_FALSE included) returns it.
NAVORIN_EXPORT com::HRESULT OleCheck(com::HRESULT hr);

/// Raises EIntfCastError when a query failed with E_NOINTERFACE, and EOleSysError for
/// any other failure status.
NAVORIN_EXPORT void IntfCheck(com::HRESULT hr);

}  // namespace classlib
