/*
 * Turns failing HRESULTs into C++ exceptions. OleCheck hands a success code back unchanged and
 * otherwise throws EOleSysError, filled from the error info when there is some; IntfCheck singles
 * out E_NOINTERFACE and leaves the other codes to OleCheck.
 */
#include <navorin/classlib/OleError.h>

#include <cstdio>

namespace classlib {

namespace {

UnicodeString TrimTail(UnicodeString s)
{
    while (!s.empty() && (s.back() <= u' ' || s.back() == u'.')) s.pop_back();
    return s;
}

}  // namespace

UnicodeString EOleSysError::MessageFor(const UnicodeString& description, com::HRESULT errorCode)
{
    UnicodeString message = TrimTail(description);
    // The system's text is looked up only when the description is empty or holds nothing but
    // blanks, control characters and full stops.
    if (message.empty()) message = TrimTail(com::SystemMessageText(errorCode));
    if (message.empty()) {
        char buffer[32];
        // Reached when both texts came out empty, so the message never is: 0x80004005 gives "OLE
        // error 80004005".
        std::snprintf(buffer, sizeof buffer, "OLE error %.8X", static_cast<unsigned>(errorCode));
        for (const char* p = buffer; *p; ++p) message.push_back(static_cast<char16_t>(*p));
    }
    return message;
}

EOleSysError::EOleSysError(const UnicodeString& description, com::HRESULT errorCode, UnicodeString source,
                           UnicodeString helpFile, std::uint32_t helpContext)
    : Exception(MessageFor(description, errorCode)),
      errorCode_(errorCode),
      source_(std::move(source)),
      helpFile_(std::move(helpFile)),
      helpContext_(helpContext)
{
}

com::HRESULT OleCheck(com::HRESULT hr)
{
    if (com::Succeeded(hr)) return hr;
    const std::optional<com::ErrorInfo> info = com::GetErrorInfo();
    if (info) throw EOleSysError(info->description, hr, info->source, info->helpFile, info->helpContext);
    throw EOleSysError({}, hr);
}

void IntfCheck(com::HRESULT hr)
{
    if (hr == com::E_NOINTERFACE) {
        // This path throws without reading the error info, so it is dropped here; left behind, it
        // could be taken for the description of a later, unrelated failure.
        com::ClearErrorInfo();
        throw EIntfCastError();
    }
    OleCheck(hr);
}

}  // namespace classlib
