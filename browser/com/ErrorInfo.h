#pragma once

#include "browser/com/Variant.h"

#include <cstdint>
#include <optional>

namespace com {

// The thread's error information: a failing object sets it before it returns its
// status; the caller takes it once.
struct ErrorInfo {
    BSTR description;
    BSTR source;
    BSTR helpFile;
    std::uint32_t helpContext = 0;
};

void SetErrorInfo(ErrorInfo info);
void ClearErrorInfo();
// Returns and clears the thread's error information.
std::optional<ErrorInfo> GetErrorInfo();

// Sets the thread's error information and returns hr, for `return Fail(...)`.
HRESULT Fail(HRESULT hr, BSTR description, BSTR source = {});

}  // namespace com
