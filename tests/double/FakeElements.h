#pragma once

// The double's form fields, forms and collections (see FakeBrowser.h).

#include "tests/double/FakeScripted.h"
#include <navorin/mshtml/HtmlDocument.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace navorin::test {

enum class FieldKind { Input, Select, TextArea, Option, Button, Other };

class FakeCollection;

// An element of a form, a link, an option of a select, or any element: tag, id,
// name, value, the text of toString, a type, a checked (or chosen) state and a
// select's options. It offers the field interfaces of its kind only (and a click to
// all); the kind follows the tag (without regard to case) unless set, and the type
// is the document's default for the kind unless set: "text", "select-one",
// "submit", "textarea".
//
// A field that takes no value, as a number input given letters, is made with
// Takes: put_value stores what it gives back. RefuseState makes put_checked and
// put_selected change nothing, as a field that will not change would.
class FakeElement final
    : public FakeObject<com::IHTMLElement, com::IHTMLInputElement, com::IHTMLSelectElement, com::IHTMLTextAreaElement,
                        com::IHTMLElement2, com::IHTMLInputElement2, com::IHTMLSelectElement2, com::IHTMLOptionElement,
                        com::IHTMLButtonElement> {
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
    HRESULT click() override;
    HRESULT get_type(BSTR* type) override;
    HRESULT get_checked(com::VARIANT_BOOL* checked) override;
    HRESULT put_checked(com::VARIANT_BOOL checked) override;
    HRESULT get_options(ComPtr<com::IHTMLElementCollection>* options) override;
    HRESULT get_text(BSTR* text) override;
    HRESULT get_selected(com::VARIANT_BOOL* selected) override;
    HRESULT put_selected(com::VARIANT_BOOL selected) override;

    ComPtr<com::IDispatch> AsDispatch() { return ComPtr<com::IDispatch>(static_cast<com::IHTMLElement*>(this)); }

    // An option of this select, labelled "<label>.option[i]"; its text is label.
    ComPtr<FakeElement> AddOption(std::u16string optionValue, std::u16string label, bool chosen = false);
    ComPtr<FakeCollection> Options() const { return options_; }

    std::u16string tag, id, name, value, text, innerHTML, innerText;
    FieldKind kind;
    std::u16string type;
    bool checked = false;
    int clicks = 0;
    std::function<void()> OnClick;
    std::function<std::u16string(const std::u16string&)> Takes;
    bool RefuseState = false;

protected:
    bool Offers(const com::IID& riid) const override;

private:
    ComPtr<FakeCollection> options_;
};

// A form: its elements, and as an element its id.
class FakeForm final : public FakeObject<com::IHTMLFormElement, com::IHTMLElement> {
public:
    FakeForm(std::shared_ptr<CallLog> log, std::string label, std::u16string name);

    FAKE_NO_INVOKE
    HRESULT get_name(BSTR* name) override;
    HRESULT get_length(std::int32_t* length) override;
    HRESULT item(const com::VARIANT& name, const com::VARIANT& index, ComPtr<com::IDispatch>* result) override;
    HRESULT submit() override;
    HRESULT get_id(BSTR* id) override;
    HRESULT get_tagName(BSTR* tagName) override;
    HRESULT get_innerHTML(BSTR* html) override;
    HRESULT get_innerText(BSTR* text) override;
    HRESULT toString(BSTR* text) override;

    ComPtr<com::IDispatch> AsDispatch() { return ComPtr<com::IDispatch>(static_cast<com::IHTMLFormElement*>(this)); }

    ComPtr<FakeElement> AddField(std::u16string tag, std::u16string fieldId, std::u16string fieldName,
                                 std::u16string fieldValue = {});
    // A position that the form counts but whose item gives nothing.
    void AddHole();
    ComPtr<FakeElement> Field(std::size_t position) const { return fields_.at(position); }
    // The first field whose name (then id) is name, as the form's lookup finds it.
    ComPtr<FakeElement> FieldNamed(const std::u16string& name) const;

    std::u16string name;
    std::u16string id;
    int submits = 0;
    std::function<void()> OnSubmit;

private:
    std::vector<ComPtr<FakeElement>> fields_;  // holes are empty
};

// The forms or links collection of a document, or a select's options: it holds
// forms, or elements (links, options).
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
