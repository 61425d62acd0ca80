#pragma once

// The double's form fields, forms and collections (see FakeBrowser.h).

#include "tests/double/FakeScripted.h"
#include <navorin/mshtml/HtmlDocument.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace navorin::test {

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


}  // namespace navorin::test
