/*
 * Turns a status code into the English sentence that Windows shows for it, without asking the
 * system, so the text is the same on each platform and in each locale. The texts keep the closing
 * carriage return and line feed, so a caller that puts one inside a longer line has to trim it.
 */
#include <navorin/com/HResult.h>

namespace com {

std::u16string SystemMessageText(HRESULT hr)
{
    switch (hr) {
    case S_OK: return u"The operation completed successfully.\r\n";
    // A success code, yet its number is 1, and the system's text for error 1 is this one.
    case S_FALSE: return u"Incorrect function.\r\n";
    case E_NOTIMPL: return u"Not implemented\r\n";
    case E_NOINTERFACE: return u"No such interface supported\r\n";
    case E_POINTER: return u"Invalid pointer\r\n";
    case E_ABORT: return u"Operation aborted\r\n";
    case E_FAIL: return u"Unspecified error\r\n";
    case E_UNEXPECTED: return u"Catastrophic failure\r\n";
    case E_ACCESSDENIED: return u"Access is denied.\r\n";
    case E_HANDLE: return u"The handle is invalid.\r\n";
    case E_OUTOFMEMORY: return u"Not enough memory resources are available to complete this operation.\r\n";
    case E_INVALIDARG: return u"The parameter is incorrect.\r\n";
    case E_TIMEOUT: return u"This operation returned because the timeout period expired.\r\n";
    case E_PROCESS_ABORTED: return u"The process terminated unexpectedly.\r\n";
    case DISP_E_MEMBERNOTFOUND: return u"Member not found.\r\n";
    case DISP_E_PARAMNOTFOUND: return u"Parameter not found.\r\n";
    case DISP_E_TYPEMISMATCH: return u"Type mismatch.\r\n";
    case DISP_E_EXCEPTION: return u"Exception occurred.\r\n";
    case DISP_E_BADPARAMCOUNT: return u"Invalid number of parameters.\r\n";
    case OLECMDERR_E_NOTSUPPORTED: return u"The command is not supported.\r\n";
    case OLECMDERR_E_CANCELED: return u"The command was cancelled.\r\n";
    case RPC_E_DISCONNECTED: return u"The object invoked has disconnected from its clients.\r\n";
    case RPC_E_SERVERFAULT: return u"The server threw an exception.\r\n";
    case STG_E_INVALIDFUNCTION: return u"Unable to perform requested operation.\r\n";
    // Worded differently from the text for E_ACCESSDENIED, so the two codes stay distinguishable
    // by text.
    case STG_E_ACCESSDENIED: return u"Access Denied.\r\n";
    case STG_E_WRITEFAULT: return u"A disk error occurred during a write operation.\r\n";
    case STG_E_READFAULT: return u"A disk error occurred during a read operation.\r\n";
    case STG_E_MEDIUMFULL: return u"There is insufficient disk space to complete operation.\r\n";
    case STG_E_INVALIDPOINTER: return u"Invalid pointer error.\r\n";
    // An unlisted code gives an empty string, and the caller has to supply its own wording.
    default: return {};
    }
}

}  // namespace com
