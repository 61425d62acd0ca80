/*
 * Stands in for a browser control inside the test process: calls are logged through the base
 * object, and their results come from state the test has set. Document and ReadyState can be read
 * through Invoke or through their own getters, and both routes share the same log names and
 * values. Navigate records the request and moves the location but raises no events; a test raises
 * those with the Fire functions once a sink is attached.
 */
#include "tests/double/FakeBrowser.h"

namespace navorin::test {

// ---- FakeBrowser

ComPtr<FakeBrowser> FakeBrowser::Make() { return com::MakeCom<FakeBrowser>(std::make_shared<CallLog>()); }

FakeBrowser::FakeBrowser(std::shared_ptr<CallLog> log) : FakeObject(std::move(log), "browser") {}

// AddRef's result includes the reference taken here, so one is subtracted: with two holders it
// returns 3 and the caller gets 2.
com::ULONG FakeBrowser::References()
{
    const com::ULONG n = AddRef();
    Release();
    return n - 1;
}

HRESULT FakeBrowser::ReadProperty(const std::string& member, com::EXCEPINFO* excepInfo)
{
    const Fault* fault = nullptr;
    const HRESULT hr = EnterFault(member, {}, &fault);
    // The test is against S_OK, not for failure, so a scripted S_FALSE fills excepInfo as well,
    // and Invoke still goes on to give the value.
    if (fault && hr != com::S_OK && excepInfo) {
        excepInfo->bstrDescription = fault->description;
        excepInfo->bstrSource = fault->source;
        excepInfo->bstrHelpFile = fault->helpFile;
        excepInfo->dwHelpContext = fault->helpContext;
        excepInfo->scode = hr;
    }
    return hr;
}

com::READYSTATE FakeBrowser::NextReadyState()
{
    // Callers return before this point when the read fails, so a failed read is not counted and
    // uses up no scripted state. With LOADING and INTERACTIVE scripted and COMPLETE set, four
    // reads give LOADING, INTERACTIVE, COMPLETE, COMPLETE.
    ++readyStateReads;
    if (readyScript_.empty()) return readyState_;
    const com::READYSTATE s = readyScript_.front();
    readyScript_.pop_front();
    return s;
}

HRESULT FakeBrowser::Invoke(com::DISPID dispIdMember, std::uint16_t flags, com::VARIANT* result,
                            com::EXCEPINFO* excepInfo)
{
    // The flags must match exactly: a property get combined with a method call is refused too.
    if (flags != com::DISPATCH_PROPERTYGET) {
        Enter("Invoke", std::to_string(dispIdMember) + ", flags " + std::to_string(flags));
        return com::DISP_E_MEMBERNOTFOUND;
    }
    if (dispIdMember == com::DISPID_DOCUMENT) {
        const HRESULT hr = ReadProperty("Document", excepInfo);
        if (com::Failed(hr)) return hr;
        if (result) *result = com::VARIANT::Dispatch(documentDispatch_);
        return hr;
    }
    if (dispIdMember == com::DISPID_READYSTATE) {
        const HRESULT hr = ReadProperty("ReadyState", excepInfo);
        if (com::Failed(hr)) return hr;
        // Taken before result is checked, so a read with a null result still uses up a scripted
        // state.
        const com::READYSTATE s = NextReadyState();
        if (result) *result = com::VARIANT::I4(s);
        return hr;
    }
    Enter("Invoke", std::to_string(dispIdMember));
    return com::DISP_E_MEMBERNOTFOUND;
}

HRESULT FakeBrowser::Navigate(const BSTR& url, const com::VARIANT& flags, const com::VARIANT& targetFrameName,
                              const com::VARIANT& postData, const com::VARIANT& headers)
{
    Navigation n{url,
                 {DescribeVariant(flags), DescribeVariant(targetFrameName), DescribeVariant(postData),
                  DescribeVariant(headers)}};
    std::string args = DescribeBstr(url);
    for (const std::string& k : n.optionalKinds) args += ", " + k;
    const HRESULT hr = Enter("Navigate", args);
    if (com::Failed(hr)) return hr;
    // Reached with any success status. A failed call leaves the list and the location as they
    // were, and OnNavigate runs last so that it sees both updated.
    navigations.push_back(std::move(n));
    location_ = url;
    if (OnNavigate) OnNavigate(url);
    return hr;
}

HRESULT FakeBrowser::ExecWB(com::OLECMDID cmdID, com::OLECMDEXECOPT cmdexecopt, com::VARIANT* pvaIn,
                            com::VARIANT* pvaOut)
{
    // Recorded before the status is known, so failed calls are listed too, unlike navigations. A
    // null argument gets type VT_EMPTY; the given flags tell it from an empty variant.
    execCalls.push_back(ExecCall{cmdID, cmdexecopt, pvaIn != nullptr, pvaIn ? pvaIn->vt : com::VT_EMPTY,
                                 pvaOut != nullptr, pvaOut ? pvaOut->vt : com::VT_EMPTY});
    const HRESULT hr = Enter("ExecWB", std::to_string(cmdID) + ", " + std::to_string(cmdexecopt) + ", " +
                                           (pvaIn ? DescribeVariant(*pvaIn) : "null") + ", " +
                                           (pvaOut ? DescribeVariant(*pvaOut) : "null"));
    // Written even when the status is a failure. The type recorded above is the one the caller
    // passed in.
    if (pvaOut) *pvaOut = execOutput;
    return hr;
}

HRESULT FakeBrowser::get_ReadyState(com::READYSTATE* state)
{
    // Checked before Enter, so a call with a null pointer is not logged and takes no scripted
    // state.
    if (!state) return com::E_POINTER;
    const HRESULT hr = Enter("ReadyState");
    if (com::Failed(hr)) return hr;
    *state = NextReadyState();
    return hr;
}

HRESULT FakeBrowser::get_Document(ComPtr<com::IDispatch>* document)
{
    return Give("Document", document, documentDispatch_);
}

HRESULT FakeBrowser::get_LocationURL(BSTR* url)
{
    if (!url) return com::E_POINTER;
    // Cleared first so that a failed call leaves an empty string, not the caller's old text.
    url->clear();
    const HRESULT hr = Enter("LocationURL");
    if (com::Failed(hr)) return hr;
    *url = location_;
    return hr;
}

// The same object is kept twice: typed for the test, and as a dispatch pointer for callers of
// Document.
ComPtr<FakeDocument> FakeBrowser::NewDocument()
{
    document_ = com::MakeCom<FakeDocument>(SharedLog(), "document");
    documentDispatch_ = document_->AsDispatch();
    return document_;
}

void FakeBrowser::SetDocument(ComPtr<com::IDispatch> document)
{
    // The typed pointer is dropped even if the new object is a FakeDocument, so Document() gives
    // null until NewDocument is called again.
    document_ = nullptr;
    documentDispatch_ = std::move(document);
}

bool FakeBrowser::FireBeforeNavigate2(const std::u16string& url, com::IDispatch* frame, bool* cancel)
{
    // The sink is a plain pointer that holds no reference, so it must be detached with
    // SetSink(nullptr) before it is destroyed. Returning here leaves cancel unwritten.
    if (!sink_) return false;
    com::VARIANT vUrl = com::VARIANT::Str(url);
    com::VARIANT vFlags = com::VARIANT::I4(0);
    com::VARIANT vTarget = com::VARIANT::Str({});
    com::VARIANT vPost;
    com::VARIANT vHeaders = com::VARIANT::Str({});
    com::VARIANT_BOOL vCancel = com::VARIANT_FALSE;
    sink_->BeforeNavigate2(frame ? frame : Self(), &vUrl, &vFlags, &vTarget, &vPost, &vHeaders, &vCancel);
    if (cancel) *cancel = vCancel != com::VARIANT_FALSE;
    return true;
}

bool FakeBrowser::FireNavigateComplete2(const std::u16string& url, com::IDispatch* frame)
{
    if (!sink_) return false;
    com::VARIANT vUrl = com::VARIANT::Str(url);
    sink_->NavigateComplete2(frame ? frame : Self(), &vUrl);
    return true;
}

bool FakeBrowser::FireDocumentComplete(const std::u16string& url, com::IDispatch* frame)
{
    if (!sink_) return false;
    com::VARIANT vUrl = com::VARIANT::Str(url);
    sink_->DocumentComplete(frame ? frame : Self(), &vUrl);
    return true;
}

void FakeBrowser::FireNavigation(const std::u16string& url, com::IDispatch* frame)
{
    // Needs its starting value, because with no sink attached nothing writes to it.
    bool cancelled = false;
    FireBeforeNavigate2(url, frame, &cancelled);
    if (cancelled) return;
    FireNavigateComplete2(url, frame);
    FireDocumentComplete(url, frame);
}

}  // namespace navorin::test
