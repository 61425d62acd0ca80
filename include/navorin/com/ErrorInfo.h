#pragma once

/// @file
/// The thread's error information, by which a failing object says why.

#include <navorin/Export.h>
#include <navorin/com/Variant.h>

#include <cstdint>
#include <optional>

namespace com {

/// The thread's error information: a failing object sets it before it returns its
/// status; the caller takes it once.
struct NAVORIN_EXPORT ErrorInfo {
    /// Why, in a sentence for a person.
    BSTR description;
    /// Who failed.
    BSTR source;
    /// Where more help is, if anywhere.
    BSTR helpFile;
    /// The topic in that help file.
    std::uint32_t helpContext = 0;
};

/// Sets the thread's error information, replacing any not yet taken.
NAVORIN_EXPORT void SetErrorInfo(ErrorInfo info);
/// Drops the thread's error information, so that a later failure is not
/// taken for one that sets none.
NAVORIN_EXPORT void ClearErrorInfo();
/// Returns and clears the thread's error information.
NAVORIN_EXPORT std::optional<ErrorInfo> GetErrorInfo();

/// Sets the thread's error information and returns hr, for `return Fail(...)`.
NAVORIN_EXPORT HRESULT Fail(HRESULT hr, BSTR description, BSTR source = {});

}  // namespace com
