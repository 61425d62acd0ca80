#pragma once

// An in-process, scriptable browser control and document, for tests that must not
// need the real engine.
//
//   auto browser = navorin::test::FakeBrowser::Make();
//   auto doc = browser->NewDocument();              // becomes browser->Document
//   auto form = doc->AddForm(u"search");
//   form->AddField(u"INPUT", u"qid", u"q", u"old"); // tag, id, name, value
//   doc->AddLink(u"http://example.test/a");
//   doc->Body()->SetInnerHTML(u"<p>hi</p>");
//   form->Field(0)->FailOn("tagName", {com::E_FAIL, u"boom"});
//   form->Field(0)->Refuse(com::IHTMLElement::iid);
//   navorin::TNavorin n(browser.get());
//   n.WebFormSetFieldValue(0, u"q", u"new");
//   EXPECT_EQ(browser->Log().Calls(), (std::vector<std::string>{"browser.Document", ...}));
//
// Every member call is logged as "<object>.<member>" with its arguments' kinds,
// e.g. `forms.item(I4 2, BSTR "")`; queries are logged as "<object>.QI(<iid>)" and
// left out of Calls(). Objects are labelled browser, document, forms, form[i],
// form[i][j], links, link[i], body and range.
//
// FailOn(member, fault) makes a member return fault.hr. A failure status does no
// work and puts the description into the thread's error information (the Document
// and ReadyState property reads put it into EXCEPINFO instead); a success status
// (S_FALSE) does the work and returns it. Refuse(iid) makes queries for that
// interface fail with E_NOINTERFACE.

#include "tests/double/FakeDocument.h"
#include <navorin/mshtml/WebBrowser.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace navorin::test {

struct ExecCall {
    com::OLECMDID cmd;
    com::OLECMDEXECOPT opt;
    bool inGiven;
    com::VARTYPE inType;
    bool outGiven;
    com::VARTYPE outType;
};

struct Navigation {
    std::u16string url;
    std::vector<std::string> optionalKinds;  // DescribeVariant of the four optional arguments
};

// The browser control: IWebBrowser2, with Document and ReadyState readable through
// Invoke and their own members, and the three navigation events fired on demand.
class FakeBrowser final : public FakeObject<com::IWebBrowser2> {
public:
    static ComPtr<FakeBrowser> Make();
    explicit FakeBrowser(std::shared_ptr<CallLog> log);
    ~FakeBrowser() override { *freed_ = true; }
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    // The reference count as it stands, and whether the object has been freed, for
    // tests that check who holds the control's browser object.
    com::ULONG References();
    std::shared_ptr<const bool> Freed() const { return freed_; }

    HRESULT Invoke(com::DISPID dispIdMember, std::uint16_t flags, com::VARIANT* result,
                   com::EXCEPINFO* excepInfo) override;
    HRESULT Navigate(const BSTR& url, const com::VARIANT& flags, const com::VARIANT& targetFrameName,
                     const com::VARIANT& postData, const com::VARIANT& headers) override;
    HRESULT ExecWB(com::OLECMDID cmdID, com::OLECMDEXECOPT cmdexecopt, com::VARIANT* pvaIn,
                   com::VARIANT* pvaOut) override;
    HRESULT get_ReadyState(com::READYSTATE* state) override;
    HRESULT get_Document(ComPtr<com::IDispatch>* document) override;
    HRESULT get_LocationURL(BSTR* url) override;

    // A new document with an empty body, now the one Document gives.
    ComPtr<FakeDocument> NewDocument();
    ComPtr<FakeDocument> Document() const { return document_; }
    // What Document gives: any dispatch object (nullptr: no document).
    void SetDocument(ComPtr<com::IDispatch> document);

    void SetReadyState(com::READYSTATE state) { readyState_ = state; }
    // What LocationURL gives; Navigate sets it to the address navigated to.
    void SetLocation(std::u16string url) { location_ = std::move(url); }
    // Values the next ReadyState reads give, before the set state again.
    void ScriptReadyStates(std::vector<com::READYSTATE> states) { readyScript_.assign(states.begin(), states.end()); }
    com::READYSTATE ReadyState() const { return readyState_; }
    int readyStateReads = 0;

    std::vector<Navigation> navigations;
    std::function<void(const std::u16string& url)> OnNavigate;

    std::vector<ExecCall> execCalls;
    // ExecWB puts this into pvaOut (when given) before it returns.
    com::VARIANT execOutput;

    void SetSink(com::DWebBrowserEvents2* sink) { sink_ = sink; }
    com::DWebBrowserEvents2* Sink() const { return sink_; }
    // The control's own dispatch identity, the top frame of its events.
    com::IDispatch* Self() { return static_cast<com::IWebBrowser2*>(this); }
    // Each returns false when no sink is attached. frame nullptr means Self().
    bool FireBeforeNavigate2(const std::u16string& url, com::IDispatch* frame = nullptr, bool* cancel = nullptr);
    bool FireNavigateComplete2(const std::u16string& url, com::IDispatch* frame = nullptr);
    bool FireDocumentComplete(const std::u16string& url, com::IDispatch* frame = nullptr);
    // The three in order, for one frame; stops after BeforeNavigate2 if cancelled.
    void FireNavigation(const std::u16string& url, com::IDispatch* frame = nullptr);

private:
    HRESULT ReadProperty(const std::string& member, com::EXCEPINFO* excepInfo);
    com::READYSTATE NextReadyState();

    ComPtr<FakeDocument> document_;
    ComPtr<com::IDispatch> documentDispatch_;
    com::READYSTATE readyState_ = com::READYSTATE_COMPLETE;
    std::u16string location_;
    std::deque<com::READYSTATE> readyScript_;
    com::DWebBrowserEvents2* sink_ = nullptr;
    std::shared_ptr<bool> freed_ = std::make_shared<bool>(false);
};

}  // namespace navorin::test
