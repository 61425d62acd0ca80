#pragma once

// The double's document, its body and a text range over the body (see FakeBrowser.h).

#include "tests/double/FakeElements.h"
#include <navorin/com/Stream.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace navorin::test {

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

}  // namespace navorin::test
