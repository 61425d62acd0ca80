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

#include "tests/support/Text.h"
#include <navorin/com/ComObject.h>
#include <navorin/com/ErrorInfo.h>
#include <navorin/com/Stream.h>
#include <navorin/mshtml/HtmlDocument.h>
#include <navorin/mshtml/WebBrowser.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace navorin::test {

using com::BSTR;
using com::ComPtr;
using com::HRESULT;

// Describes a VARIANT's kind and value for the log: I4 2, BSTR "x", EMPTY, MISSING.
std::string DescribeVariant(const com::VARIANT& v);

struct Fault {
    Fault(HRESULT status = com::E_FAIL, std::u16string desc = {}, std::u16string src = {}, std::u16string file = {},
          std::uint32_t context = 0, int skipCalls = 0, int timesApplied = -1)
        : hr(status),
          description(std::move(desc)),
          source(std::move(src)),
          helpFile(std::move(file)),
          helpContext(context),
          skip(skipCalls),
          times(timesApplied)
    {
    }

    HRESULT hr = com::E_FAIL;
    std::u16string description;
    std::u16string source;
    std::u16string helpFile;
    std::uint32_t helpContext = 0;
    // Calls let through before the fault applies, and how many calls it applies to
    // (-1: all that follow).
    int skip = 0;
    int times = -1;
};

class CallLog {
public:
    void Add(std::string entry) { entries_.push_back(std::move(entry)); }
    void Clear() { entries_.clear(); }
    // Everything, queries included.
    const std::vector<std::string>& Entries() const { return entries_; }
    // Member calls only.
    std::vector<std::string> Calls() const;
    // Member calls of one object label ("form[0]").
    std::vector<std::string> CallsOf(const std::string& label) const;
    std::size_t Count(const std::string& entry) const;

    // Called with each member call's entry once it is logged, before the call does
    // anything: a test ends the control here, as a handler run in a wait would.
    std::function<void(const std::string& entry)> OnCall;
    // The log is what one browser's objects share, so it carries their common end:
    // from now on every member call of any of them fails with fault, as the real
    // control's objects do once it is destroyed.
    void Disconnect(Fault fault) { disconnection_ = std::move(fault); }
    const Fault* Disconnection() const { return disconnection_ ? &*disconnection_ : nullptr; }

private:
    std::vector<std::string> entries_;
    std::optional<Fault> disconnection_;
};

// Faults, refusals and logging, shared by every fake object.
class Scripted {
public:
    void FailOn(const std::string& member, Fault fault) { faults_[member] = std::move(fault); }
    void ClearFault(const std::string& member) { faults_.erase(member); }
    void Refuse(const com::IID& iid) { refused_.insert(std::string(iid.name)); }
    void Accept(const com::IID& iid) { refused_.erase(std::string(iid.name)); }
    const std::string& Label() const { return label_; }
    CallLog& Log() const { return *log_; }
    // The log as its objects share it: it outlives any one of them.
    const std::shared_ptr<CallLog>& SharedLog() const { return log_; }

protected:
    Scripted(std::shared_ptr<CallLog> log, std::string label) : log_(std::move(log)), label_(std::move(label)) {}
    ~Scripted() = default;

    // Logs the call and gives the scripted status for it (S_OK when none). A failure
    // status is also put into the thread's error information.
    HRESULT Enter(const std::string& member, const std::string& args = {});
    // A property read: logged, with its scripted status, and on success value in
    // *out; out is emptied first, so that a failed read leaves nothing behind.
    template <typename Out, typename Value>
    HRESULT Give(const std::string& member, Out* out, Value&& value)
    {
        if (!out) return com::E_POINTER;
        *out = Out{};
        const HRESULT hr = Enter(member);
        if (com::Failed(hr)) return hr;
        *out = std::forward<Value>(value);
        return hr;
    }
    // As Enter, but the fault is handed back instead of set as error information.
    HRESULT EnterFault(const std::string& member, const std::string& args, const Fault** fault);
    bool Allows(const com::IID& iid) const;

private:
    std::shared_ptr<CallLog> log_;
    std::string label_;
    std::map<std::string, Fault> faults_;
    std::set<std::string> refused_;
};

template <typename... Interfaces>
class FakeObject : public com::ComObject<Interfaces...>, public Scripted {
protected:
    FakeObject(std::shared_ptr<CallLog> log, std::string label) : Scripted(std::move(log), std::move(label)) {}
    bool Offers(const com::IID& riid) const override { return Allows(riid); }
};

// Late binding is not used on the document model.
#define FAKE_NO_INVOKE                                                                  \
    HRESULT Invoke(com::DISPID, std::uint16_t, com::VARIANT*, com::EXCEPINFO*) override \
    {                                                                                   \
        return com::DISP_E_MEMBERNOTFOUND;                                              \
    }

// A plain dispatch object: a frame identity for events, or a value for ExecWB's
// output.
class FakeFrame final : public FakeObject<com::IDispatch> {
public:
    static ComPtr<FakeFrame> Make(std::string label = "frame");
    FAKE_NO_INVOKE
    // The reference count as it stands, for tests that check release.
    com::ULONG References();

    FakeFrame(std::shared_ptr<CallLog> log, std::string label) : FakeObject(std::move(log), std::move(label)) {}
};

enum class FieldKind { Input, Select, TextArea, Other };

// An element of a form, a link, or any element: tag, id, name, value and the text
// of toString. It offers the field interface of its kind only; the kind follows the
// tag (without regard to case) unless set.
class FakeElement final
    : public FakeObject<com::IHTMLElement, com::IHTMLInputElement, com::IHTMLSelectElement, com::IHTMLTextAreaElement> {
public:
    FakeElement(std::shared_ptr<CallLog> log, std::string label, std::u16string tag, std::u16string id,
                std::u16string name, std::u16string value);

    FAKE_NO_INVOKE
    HRESULT get_id(BSTR* id) override;
    HRESULT get_tagName(BSTR* tagName) override;
    HRESULT get_innerHTML(BSTR* html) override;
    HRESULT get_innerText(BSTR* text) override;
    HRESULT toString(BSTR* text) override;
    HRESULT get_name(BSTR* name) override;
    HRESULT get_value(BSTR* value) override;
    HRESULT put_value(const BSTR& value) override;

    ComPtr<com::IDispatch> AsDispatch() { return ComPtr<com::IDispatch>(static_cast<com::IHTMLElement*>(this)); }

    std::u16string tag, id, name, value, text, innerHTML, innerText;
    FieldKind kind;

protected:
    bool Offers(const com::IID& riid) const override;
};

class FakeForm final : public FakeObject<com::IHTMLFormElement> {
public:
    FakeForm(std::shared_ptr<CallLog> log, std::string label, std::u16string name);

    FAKE_NO_INVOKE
    HRESULT get_name(BSTR* name) override;
    HRESULT get_length(std::int32_t* length) override;
    HRESULT item(const com::VARIANT& name, const com::VARIANT& index, ComPtr<com::IDispatch>* result) override;
    HRESULT submit() override;

    ComPtr<com::IDispatch> AsDispatch() { return ComPtr<com::IDispatch>(static_cast<com::IHTMLFormElement*>(this)); }

    ComPtr<FakeElement> AddField(std::u16string tag, std::u16string id, std::u16string name, std::u16string value = {});
    // A position that the form counts but whose item gives nothing.
    void AddHole();
    ComPtr<FakeElement> Field(std::size_t position) const { return fields_.at(position); }
    // The first field whose name (then id) is name, as the form's lookup finds it.
    ComPtr<FakeElement> FieldNamed(const std::u16string& name) const;

    std::u16string name;
    int submits = 0;
    std::function<void()> OnSubmit;

private:
    std::vector<ComPtr<FakeElement>> fields_;  // holes are empty
};

class FakeDocument;

// The forms or links collection of a document: it holds forms, or elements (links).
// An empty entry is a position that the collection counts but whose item gives
// nothing. By name, it finds the first form of that name, or element of that name
// or id.
class FakeCollection final : public FakeObject<com::IHTMLElementCollection> {
public:
    FakeCollection(std::shared_ptr<CallLog> log, std::string label) : FakeObject(std::move(log), std::move(label)) {}

    FAKE_NO_INVOKE
    HRESULT get_length(std::int32_t* length) override;
    HRESULT item(const com::VARIANT& name, const com::VARIANT& index, ComPtr<com::IDispatch>* result) override;

    std::vector<ComPtr<FakeForm>> forms;
    std::vector<ComPtr<FakeElement>> elements;
};

class FakeBody;

class FakeTxtRange final : public FakeObject<com::IHTMLTxtRange> {
public:
    FakeTxtRange(std::shared_ptr<CallLog> log, FakeBody& body);

    FAKE_NO_INVOKE
    HRESULT collapse(com::VARIANT_BOOL start) override;
    HRESULT pasteHTML(const BSTR& html) override;

private:
    enum class Span { Whole, Start, End };
    ComPtr<FakeBody> body_;
    Span span_ = Span::Whole;
};

// The body: innerHTML and innerText, and a text range whose paste lands where the
// range was collapsed (the whole body is replaced when it was not).
class FakeBody final : public FakeObject<com::IHTMLElement, com::IHTMLBodyElement> {
public:
    FakeBody(std::shared_ptr<CallLog> log, std::string label);

    FAKE_NO_INVOKE
    HRESULT get_id(BSTR* id) override;
    HRESULT get_tagName(BSTR* tagName) override;
    HRESULT get_innerHTML(BSTR* html) override;
    HRESULT get_innerText(BSTR* text) override;
    HRESULT toString(BSTR* text) override;
    HRESULT createTextRange(ComPtr<com::IHTMLTxtRange>* range) override;

    // Sets innerHTML, and innerText to it with the tags taken out.
    void SetInnerHTML(std::u16string html);

    std::u16string innerHTML;
    std::u16string innerText;
    std::vector<std::u16string> pasted;
};

// The document: IHTMLDocument2 and IPersistStreamInit.
class FakeDocument final : public FakeObject<com::IHTMLDocument2, com::IPersistStreamInit> {
public:
    FakeDocument(std::shared_ptr<CallLog> log, std::string label);

    FAKE_NO_INVOKE
    HRESULT get_body(ComPtr<com::IHTMLElement>* body) override;
    HRESULT get_forms(ComPtr<com::IHTMLElementCollection>* forms) override;
    HRESULT get_links(ComPtr<com::IHTMLElementCollection>* links) override;
    HRESULT Load(com::IStream* stream) override;
    HRESULT Save(com::IStream* stream, com::BOOL clearDirty) override;
    HRESULT InitNew() override;

    ComPtr<FakeForm> AddForm(std::u16string name);
    ComPtr<FakeForm> Form(std::size_t position) const { return formsCollection_->forms.at(position); }
    std::size_t FormCount() const { return formsCollection_->forms.size(); }
    ComPtr<FakeElement> AddLink(std::u16string href, std::u16string tag = u"A");
    ComPtr<FakeBody> Body() const { return body_; }
    void RemoveBody() { body_ = nullptr; }
    // The collections that forms and links give, to script them (faults, holes).
    ComPtr<FakeCollection> Forms() const { return formsCollection_; }
    ComPtr<FakeCollection> Links() const { return linksCollection_; }
    // Makes forms or links give an empty reference.
    void SetFormsGiveNothing(bool on) { formsGiveNothing_ = on; }
    void SetLinksGiveNothing(bool on) { linksGiveNothing_ = on; }

    ComPtr<com::IDispatch> AsDispatch() { return ComPtr<com::IDispatch>(static_cast<com::IHTMLDocument2*>(this)); }

    // Every Load's bytes, as read to the end of the stream.
    std::vector<std::string> loads;
    // What Save writes before it returns its status; unset, SavedForm().
    std::optional<std::string> saveBytes;
    std::vector<com::BOOL> saveClearDirty;
    int initNews = 0;
    std::function<void(const std::string& bytes)> OnLoad;

    // <html><head></head><body>innerHTML</body></html>, in UTF-8.
    std::string SavedForm() const;

private:
    ComPtr<FakeBody> body_;
    ComPtr<FakeCollection> formsCollection_;
    ComPtr<FakeCollection> linksCollection_;
    bool formsGiveNothing_ = false;
    bool linksGiveNothing_ = false;
};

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
