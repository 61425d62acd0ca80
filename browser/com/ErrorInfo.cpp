/*
 * Holds one pending error per thread in a thread-local slot: a later failure overwrites it, and
 * reading it hands it over and empties the slot.
 */
#include <navorin/com/ErrorInfo.h>

#include <utility>

namespace com {

namespace {
thread_local std::optional<ErrorInfo> tlsErrorInfo;
}

void SetErrorInfo(ErrorInfo info) { tlsErrorInfo = std::move(info); }

void ClearErrorInfo() { tlsErrorInfo.reset(); }

std::optional<ErrorInfo> GetErrorInfo() { return std::exchange(tlsErrorInfo, std::nullopt); }

HRESULT Fail(HRESULT hr, BSTR description, BSTR source)
{
    SetErrorInfo(ErrorInfo{std::move(description), std::move(source), {}, 0});
    return hr;
}

}  // namespace com
