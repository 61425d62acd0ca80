#include "tests/double/FakeBrowser.h"

#include <navorin/classlib/CodePage.h>

#include <algorithm>
#include <cstdio>

namespace navorin::test {

std::string DescribeVariant(const com::VARIANT& v)
{
    switch (v.vt) {
    case com::VT_EMPTY: return "EMPTY";
    case com::VT_I4: return "I4 " + std::to_string(v.lVal);
    case com::VT_BSTR: return "BSTR \"" + Utf8(v.bstrVal) + "\"";
    case com::VT_DISPATCH: return v.pdispVal ? "DISPATCH" : "DISPATCH null";
    case com::VT_BOOL: return v.boolVal ? "BOOL TRUE" : "BOOL FALSE";
    case com::VT_ERROR: {
        if (v.IsMissing()) return "MISSING";
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "ERROR 0x%08X", static_cast<unsigned>(v.scode));
        return buffer;
    }
    }
    return "VT " + std::to_string(static_cast<int>(v.vt));
}

namespace {

bool IsQuery(const std::string& entry) { return entry.find(".QI(") != std::string::npos; }

std::string Quoted(const std::u16string& s) { return "BSTR \"" + Utf8(s) + "\""; }

std::u16string StripTags(const std::u16string& html)
{
    std::u16string text;
    bool inTag = false;
    for (const char16_t c : html) {
        if (c == u'<') {
            inTag = true;
        } else if (c == u'>') {
            inTag = false;
        } else if (!inTag) {
            text.push_back(c);
        }
    }
    return text;
}

FieldKind KindOf(const std::u16string& tag)
{
    std::u16string upper = tag;
    for (char16_t& c : upper) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    if (upper == u"INPUT") return FieldKind::Input;
    if (upper == u"SELECT") return FieldKind::Select;
    if (upper == u"TEXTAREA") return FieldKind::TextArea;
    return FieldKind::Other;
}

template <typename Item>
HRESULT Lookup(const std::vector<ComPtr<Item>>& items, const com::VARIANT& name,
               const std::function<bool(Item&, const std::u16string&)>& matches, ComPtr<com::IDispatch>* result)
{
    if (!result) return com::E_POINTER;
    result->reset();
    if (name.vt == com::VT_I4) {
        if (name.lVal >= 0 && static_cast<std::size_t>(name.lVal) < items.size()) {
            if (const auto& item = items[static_cast<std::size_t>(name.lVal)]) *result = item->AsDispatch();
        }
        return com::S_OK;
    }
    if (name.vt == com::VT_BSTR) {
        for (const auto& item : items) {
            if (item && matches(*item, name.bstrVal)) {
                *result = item->AsDispatch();
                break;
            }
        }
        return com::S_OK;
    }
    return com::DISP_E_TYPEMISMATCH;
}

}  // namespace

std::vector<std::string> CallLog::Calls() const
{
    std::vector<std::string> calls;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(calls),
                 [](const std::string& e) { return !IsQuery(e); });
    return calls;
}

std::vector<std::string> CallLog::CallsOf(const std::string& label) const
{
    std::vector<std::string> calls;
    const std::string prefix = label + ".";
    for (const std::string& e : entries_) {
        if (!IsQuery(e) && e.rfind(prefix, 0) == 0) calls.push_back(e);
    }
    return calls;
}

std::size_t CallLog::Count(const std::string& entry) const
{
    return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry));
}

HRESULT Scripted::EnterFault(const std::string& member, const std::string& args, const Fault** fault)
{
    const std::string entry = label_ + "." + member + (args.empty() ? std::string() : "(" + args + ")");
    log_->Add(entry);
    *fault = nullptr;
    if (log_->OnCall) log_->OnCall(entry);
    if (const Fault* end = log_->Disconnection()) {
        *fault = end;
        return end->hr;
    }
    const auto it = faults_.find(member);
    if (it == faults_.end()) return com::S_OK;
    Fault& f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return com::S_OK;
    }
    if (f.times == 0) return com::S_OK;
    if (f.times > 0) --f.times;
    *fault = &f;
    return f.hr;
}

HRESULT Scripted::Enter(const std::string& member, const std::string& args)
{
    const Fault* fault = nullptr;
    const HRESULT hr = EnterFault(member, args, &fault);
    if (fault && com::Failed(hr)) {
        com::SetErrorInfo(com::ErrorInfo{fault->description, fault->source, fault->helpFile, fault->helpContext});
    }
    return hr;
}

bool Scripted::Allows(const com::IID& iid) const
{
    log_->Add(label_ + ".QI(" + std::string(iid.name) + ")");
    return !refused_.contains(std::string(iid.name));
}

// ---- FakeFrame

ComPtr<FakeFrame> FakeFrame::Make(std::string label)
{
    return com::MakeCom<FakeFrame>(std::make_shared<CallLog>(), std::move(label));
}

com::ULONG FakeFrame::References()
{
    const com::ULONG n = AddRef();
    Release();
    return n - 1;
}

// ---- FakeElement

FakeElement::FakeElement(std::shared_ptr<CallLog> log, std::string label, std::u16string tagName,
                         std::u16string elementId, std::u16string elementName, std::u16string elementValue)
    : FakeObject(std::move(log), std::move(label)),
      tag(std::move(tagName)),
      id(std::move(elementId)),
      name(std::move(elementName)),
      value(std::move(elementValue)),
      kind(KindOf(tag))
{
}

bool FakeElement::Offers(const com::IID& riid) const
{
    if (!Allows(riid)) return false;
    if (riid == com::IHTMLInputElement::iid) return kind == FieldKind::Input;
    if (riid == com::IHTMLSelectElement::iid) return kind == FieldKind::Select;
    if (riid == com::IHTMLTextAreaElement::iid) return kind == FieldKind::TextArea;
    return true;
}

HRESULT FakeElement::get_id(BSTR* out) { return Give("id", out, id); }
HRESULT FakeElement::get_tagName(BSTR* out) { return Give("tagName", out, tag); }
HRESULT FakeElement::get_innerHTML(BSTR* out) { return Give("innerHTML", out, innerHTML); }
HRESULT FakeElement::get_innerText(BSTR* out) { return Give("innerText", out, innerText); }
HRESULT FakeElement::toString(BSTR* out) { return Give("toString", out, text); }
HRESULT FakeElement::get_name(BSTR* out) { return Give("name", out, name); }
HRESULT FakeElement::get_value(BSTR* out) { return Give("value", out, value); }

HRESULT FakeElement::put_value(const BSTR& newValue)
{
    const HRESULT hr = Enter("put_value", Quoted(newValue));
    if (com::Failed(hr)) return hr;
    value = newValue;
    return hr;
}

// ---- FakeForm

FakeForm::FakeForm(std::shared_ptr<CallLog> log, std::string label, std::u16string formName)
    : FakeObject(std::move(log), std::move(label)), name(std::move(formName))
{
}

HRESULT FakeForm::get_name(BSTR* out) { return Give("name", out, name); }

HRESULT FakeForm::get_length(std::int32_t* out)
{
    return Give("length", out, static_cast<std::int32_t>(fields_.size()));
}

HRESULT FakeForm::item(const com::VARIANT& itemName, const com::VARIANT& index, ComPtr<com::IDispatch>* result)
{
    if (result) result->reset();
    const HRESULT hr = Enter("item", DescribeVariant(itemName) + ", " + DescribeVariant(index));
    if (com::Failed(hr)) return hr;
    const HRESULT found = Lookup<FakeElement>(
        fields_, itemName, [](FakeElement& e, const std::u16string& n) { return e.name == n || e.id == n; }, result);
    return com::Failed(found) ? found : hr;
}

HRESULT FakeForm::submit()
{
    const HRESULT hr = Enter("submit");
    if (com::Failed(hr)) return hr;
    ++submits;
    if (OnSubmit) OnSubmit();
    return hr;
}

ComPtr<FakeElement> FakeForm::AddField(std::u16string tag, std::u16string id, std::u16string fieldName,
                                       std::u16string fieldValue)
{
    auto field = com::MakeCom<FakeElement>(SharedLog(), Label() + "[" + std::to_string(fields_.size()) + "]",
                                           std::move(tag), std::move(id), std::move(fieldName), std::move(fieldValue));
    fields_.push_back(field);
    return field;
}

void FakeForm::AddHole() { fields_.emplace_back(); }

ComPtr<FakeElement> FakeForm::FieldNamed(const std::u16string& fieldName) const
{
    for (const auto& f : fields_) {
        if (f && (f->name == fieldName || f->id == fieldName)) return f;
    }
    return nullptr;
}

// ---- FakeCollection

HRESULT FakeCollection::get_length(std::int32_t* out)
{
    return Give("length", out, static_cast<std::int32_t>(forms.empty() ? elements.size() : forms.size()));
}

HRESULT FakeCollection::item(const com::VARIANT& itemName, const com::VARIANT& index, ComPtr<com::IDispatch>* result)
{
    if (result) result->reset();
    const HRESULT hr = Enter("item", DescribeVariant(itemName) + ", " + DescribeVariant(index));
    if (com::Failed(hr)) return hr;
    HRESULT found = com::S_OK;
    if (!forms.empty()) {
        const auto byName = [](FakeForm& f, const std::u16string& n) { return f.name == n; };
        found = Lookup<FakeForm>(forms, itemName, byName, result);
    } else {
        const auto byNameOrId = [](FakeElement& e, const std::u16string& n) { return e.name == n || e.id == n; };
        found = Lookup<FakeElement>(elements, itemName, byNameOrId, result);
    }
    return com::Failed(found) ? found : hr;
}

// ---- FakeTxtRange and FakeBody

FakeTxtRange::FakeTxtRange(std::shared_ptr<CallLog> log, FakeBody& body)
    : FakeObject(std::move(log), "range"), body_(&body)
{
}

HRESULT FakeTxtRange::collapse(com::VARIANT_BOOL start)
{
    const HRESULT hr = Enter("collapse", start ? "TRUE" : "FALSE");
    if (com::Failed(hr)) return hr;
    span_ = start ? Span::Start : Span::End;
    return hr;
}

HRESULT FakeTxtRange::pasteHTML(const BSTR& html)
{
    const HRESULT hr = Enter("pasteHTML", Quoted(html));
    if (com::Failed(hr)) return hr;
    switch (span_) {
    case Span::Whole: body_->innerHTML = html; break;
    case Span::Start: body_->innerHTML = html + body_->innerHTML; break;
    case Span::End: body_->innerHTML += html; break;
    }
    body_->innerText = StripTags(body_->innerHTML);
    body_->pasted.push_back(html);
    return hr;
}

FakeBody::FakeBody(std::shared_ptr<CallLog> log, std::string label) : FakeObject(std::move(log), std::move(label)) {}

HRESULT FakeBody::get_id(BSTR* out) { return Give("id", out, std::u16string()); }
HRESULT FakeBody::get_tagName(BSTR* out) { return Give("tagName", out, std::u16string(u"BODY")); }
HRESULT FakeBody::get_innerHTML(BSTR* out) { return Give("innerHTML", out, innerHTML); }
HRESULT FakeBody::get_innerText(BSTR* out) { return Give("innerText", out, innerText); }
HRESULT FakeBody::toString(BSTR* out) { return Give("toString", out, std::u16string(u"[object HTMLBodyElement]")); }

HRESULT FakeBody::createTextRange(ComPtr<com::IHTMLTxtRange>* range)
{
    if (!range) return com::E_POINTER;
    range->reset();
    const HRESULT hr = Enter("createTextRange");
    if (com::Failed(hr)) return hr;
    *range = com::MakeCom<FakeTxtRange>(SharedLog(), *this);
    return hr;
}

void FakeBody::SetInnerHTML(std::u16string html)
{
    innerHTML = std::move(html);
    innerText = StripTags(innerHTML);
}

// ---- FakeDocument

FakeDocument::FakeDocument(std::shared_ptr<CallLog> log, std::string label)
    : FakeObject(std::move(log), std::move(label)),
      body_(com::MakeCom<FakeBody>(SharedLog(), "body")),
      formsCollection_(com::MakeCom<FakeCollection>(SharedLog(), "forms")),
      linksCollection_(com::MakeCom<FakeCollection>(SharedLog(), "links"))
{
}

HRESULT FakeDocument::get_body(ComPtr<com::IHTMLElement>* body) { return Give("body", body, body_); }

HRESULT FakeDocument::get_forms(ComPtr<com::IHTMLElementCollection>* forms)
{
    return Give("forms", forms, formsGiveNothing_ ? ComPtr<FakeCollection>() : formsCollection_);
}

HRESULT FakeDocument::get_links(ComPtr<com::IHTMLElementCollection>* links)
{
    return Give("links", links, linksGiveNothing_ ? ComPtr<FakeCollection>() : linksCollection_);
}

HRESULT FakeDocument::Load(com::IStream* stream)
{
    std::string bytes;
    if (stream) {
        char buffer[4096];
        for (;;) {
            com::ULONG got = 0;
            const HRESULT r = stream->Read(buffer, sizeof buffer, &got);
            bytes.append(buffer, got);
            if (com::Failed(r) || got == 0) break;
        }
    }
    const HRESULT hr = Enter("Load", std::to_string(bytes.size()) + " bytes");
    loads.push_back(bytes);
    if (com::Succeeded(hr) && OnLoad) OnLoad(bytes);
    return hr;
}

HRESULT FakeDocument::Save(com::IStream* stream, com::BOOL clearDirty)
{
    const HRESULT hr = Enter("Save", clearDirty ? "TRUE" : "FALSE");
    saveClearDirty.push_back(clearDirty);
    // Bytes are written before a scripted failure, as a document failing mid-save would.
    const std::string bytes = saveBytes ? *saveBytes : SavedForm();
    if (stream && !bytes.empty()) {
        com::ULONG written = 0;
        const HRESULT w = stream->Write(bytes.data(), static_cast<com::ULONG>(bytes.size()), &written);
        if (com::Failed(w)) return w;
    }
    return hr;
}

HRESULT FakeDocument::InitNew()
{
    ++initNews;
    return Enter("InitNew");
}

std::string FakeDocument::SavedForm() const
{
    return "<html><head></head><body>" + (body_ ? Utf8(body_->innerHTML) : std::string()) + "</body></html>";
}

ComPtr<FakeForm> FakeDocument::AddForm(std::u16string formName)
{
    auto form = com::MakeCom<FakeForm>(SharedLog(), "form[" + std::to_string(formsCollection_->forms.size()) + "]",
                                       std::move(formName));
    formsCollection_->forms.push_back(form);
    return form;
}

ComPtr<FakeElement> FakeDocument::AddLink(std::u16string href, std::u16string tag)
{
    auto link =
        com::MakeCom<FakeElement>(SharedLog(), "link[" + std::to_string(linksCollection_->elements.size()) + "]",
                                  std::move(tag), std::u16string(), std::u16string(), std::u16string());
    link->text = std::move(href);
    linksCollection_->elements.push_back(link);
    return link;
}

// ---- FakeBrowser

ComPtr<FakeBrowser> FakeBrowser::Make() { return com::MakeCom<FakeBrowser>(std::make_shared<CallLog>()); }

FakeBrowser::FakeBrowser(std::shared_ptr<CallLog> log) : FakeObject(std::move(log), "browser") {}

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
    ++readyStateReads;
    if (readyScript_.empty()) return readyState_;
    const com::READYSTATE s = readyScript_.front();
    readyScript_.pop_front();
    return s;
}

HRESULT FakeBrowser::Invoke(com::DISPID dispIdMember, std::uint16_t flags, com::VARIANT* result,
                            com::EXCEPINFO* excepInfo)
{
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
    std::string args = Quoted(url);
    for (const std::string& k : n.optionalKinds) args += ", " + k;
    const HRESULT hr = Enter("Navigate", args);
    if (com::Failed(hr)) return hr;
    navigations.push_back(std::move(n));
    location_ = url;
    if (OnNavigate) OnNavigate(url);
    return hr;
}

HRESULT FakeBrowser::ExecWB(com::OLECMDID cmdID, com::OLECMDEXECOPT cmdexecopt, com::VARIANT* pvaIn,
                            com::VARIANT* pvaOut)
{
    execCalls.push_back(ExecCall{cmdID, cmdexecopt, pvaIn != nullptr, pvaIn ? pvaIn->vt : com::VT_EMPTY,
                                 pvaOut != nullptr, pvaOut ? pvaOut->vt : com::VT_EMPTY});
    const HRESULT hr = Enter("ExecWB", std::to_string(cmdID) + ", " + std::to_string(cmdexecopt) + ", " +
                                           (pvaIn ? DescribeVariant(*pvaIn) : "null") + ", " +
                                           (pvaOut ? DescribeVariant(*pvaOut) : "null"));
    if (pvaOut) *pvaOut = execOutput;
    return hr;
}

HRESULT FakeBrowser::get_ReadyState(com::READYSTATE* state)
{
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
    url->clear();
    const HRESULT hr = Enter("LocationURL");
    if (com::Failed(hr)) return hr;
    *url = location_;
    return hr;
}

ComPtr<FakeDocument> FakeBrowser::NewDocument()
{
    document_ = com::MakeCom<FakeDocument>(SharedLog(), "document");
    documentDispatch_ = document_->AsDispatch();
    return document_;
}

void FakeBrowser::SetDocument(ComPtr<com::IDispatch> document)
{
    document_ = nullptr;
    documentDispatch_ = std::move(document);
}

bool FakeBrowser::FireBeforeNavigate2(const std::u16string& url, com::IDispatch* frame, bool* cancel)
{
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
    bool cancelled = false;
    FireBeforeNavigate2(url, frame, &cancelled);
    if (cancelled) return;
    FireNavigateComplete2(url, frame);
    FireDocumentComplete(url, frame);
}

}  // namespace navorin::test
