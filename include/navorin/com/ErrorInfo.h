#pragma once

#include <navorin/Export.h>
#include <navorin/com/Variant.h>

#include <cstdint>
#include <optional>

namespace com {

// The thread's error information: a failing object sets it before it returns its
// status; the caller takes it once.
struct NAVORIN_EXPORT ErrorInfo {
    BSTR description;
    BSTR source;
    BSTR helpFile;
    std::uint32_t helpContext = 0;
};

NAVORIN_EXPORT void SetErrorInfo(ErrorInfo info);
NAVORIN_EXPORT void ClearErrorInfo();
// Returns and clears the thread's error information.
NAVORIN_EXPORT std::optional<ErrorInfo> GetErrorInfo();

// Sets the thread's error information and returns hr, for `return Fail(...)`.
NAVORIN_EXPORT HRESULT Fail(HRESULT hr, BSTR description, BSTR source = {});

}  // namespace com
