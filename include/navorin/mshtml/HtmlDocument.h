#pragma once

#include <navorin/Export.h>
#include <navorin/com/Dispatch.h>
#include <navorin/com/Variant.h>

#include <cstdint>

// The document model of the page a browser control shows. Every member returns a
// status; out values are owned by the caller.
namespace com {

class IHTMLElement;
class IHTMLElementCollection;
class IHTMLTxtRange;

class NAVORIN_EXPORT IHTMLDocument2 : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IHTMLDocument2"};

    virtual HRESULT get_body(ComPtr<IHTMLElement>* body) = 0;
    virtual HRESULT get_forms(ComPtr<IHTMLElementCollection>* forms) = 0;
    // The a and area elements that carry an href, in document order.
    virtual HRESULT get_links(ComPtr<IHTMLElementCollection>* links) = 0;

protected:
    ~IHTMLDocument2() = default;
};

/// The document's selectors, as a second interface of the document: an engine
/// whose document model cannot match CSS selectors does not offer it.
class NAVORIN_EXPORT IDocumentSelector : public IDispatch {
public:
    using Base = IDispatch;
    /// The interface's identity for QueryInterface.
    static constexpr IID iid{"IDocumentSelector"};

    /// The first element, in document order, that the CSS selector matches; S_OK and
    /// an empty result when none does. A selector that does not parse fails.
    virtual HRESULT querySelector(const BSTR& selector, ComPtr<IHTMLElement>* element) = 0;

protected:
    ~IDocumentSelector() = default;
};

class NAVORIN_EXPORT IHTMLElementCollection : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IHTMLElementCollection"};

    virtual HRESULT get_length(std::int32_t* length) = 0;
    // name: a position (VT_I4) or a name or id (VT_BSTR); index: VT_I4 0 or an empty
    // VT_BSTR. No match gives S_OK and an empty result.
    virtual HRESULT item(const VARIANT& name, const VARIANT& index, ComPtr<IDispatch>* result) = 0;

protected:
    ~IHTMLElementCollection() = default;
};

class NAVORIN_EXPORT IHTMLFormElement : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IHTMLFormElement"};

    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_length(std::int32_t* length) = 0;
    virtual HRESULT item(const VARIANT& name, const VARIANT& index, ComPtr<IDispatch>* result) = 0;
    virtual HRESULT submit() = 0;

protected:
    ~IHTMLFormElement() = default;
};

class NAVORIN_EXPORT IHTMLElement : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IHTMLElement"};

    virtual HRESULT get_id(BSTR* id) = 0;
    // Upper case for HTML elements: "INPUT", "SELECT", "TEXTAREA".
    virtual HRESULT get_tagName(BSTR* tagName) = 0;
    virtual HRESULT get_innerHTML(BSTR* html) = 0;
    virtual HRESULT get_innerText(BSTR* text) = 0;
    // For a link, its resolved address.
    virtual HRESULT toString(BSTR* text) = 0;

protected:
    ~IHTMLElement() = default;
};

// The three field kinds share one shape: a name and a value.
class NAVORIN_EXPORT IHTMLInputElement : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IHTMLInputElement"};

    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(BSTR* value) = 0;
    virtual HRESULT put_value(const BSTR& value) = 0;

protected:
    ~IHTMLInputElement() = default;
};

class NAVORIN_EXPORT IHTMLSelectElement : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IHTMLSelectElement"};

    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(BSTR* value) = 0;
    virtual HRESULT put_value(const BSTR& value) = 0;

protected:
    ~IHTMLSelectElement() = default;
};

class NAVORIN_EXPORT IHTMLTextAreaElement : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IHTMLTextAreaElement"};

    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(BSTR* value) = 0;
    virtual HRESULT put_value(const BSTR& value) = 0;

protected:
    ~IHTMLTextAreaElement() = default;
};

class NAVORIN_EXPORT IHTMLBodyElement : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IHTMLBodyElement"};

    virtual HRESULT createTextRange(ComPtr<IHTMLTxtRange>* range) = 0;

protected:
    ~IHTMLBodyElement() = default;
};

class NAVORIN_EXPORT IHTMLTxtRange : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IHTMLTxtRange"};

    // VARIANT_FALSE collapses to the end.
    virtual HRESULT collapse(VARIANT_BOOL start) = 0;
    virtual HRESULT pasteHTML(const BSTR& html) = 0;

protected:
    ~IHTMLTxtRange() = default;
};

// What a form needs besides a value. A node offers each of these beside the
// interface of its kind, and a query says whether it does; the interfaces above
// keep their members as they are, so that what was built against them still runs.

/// Any element of the document that a person could click.
class NAVORIN_EXPORT IHTMLElement2 : public IDispatch {
public:
    using Base = IDispatch;
    /// The interface's identity for QueryInterface.
    static constexpr IID iid{"IHTMLElement2"};

    /// Clicks the element as a person would: its handlers run, a checkbox toggles, a
    /// submit button submits its form with its own name and value. A disabled
    /// element, or a form that its checks refuse, fails with a description.
    virtual HRESULT click() = 0;

protected:
    ~IHTMLElement2() = default;
};

/// An INPUT element's kind and checked state.
class NAVORIN_EXPORT IHTMLInputElement2 : public IDispatch {
public:
    using Base = IDispatch;
    /// The interface's identity for QueryInterface.
    static constexpr IID iid{"IHTMLInputElement2"};

    /// The input's kind in lower case, as the document reads it: "text", "checkbox",
    /// "radio", "number", "date", "hidden", "submit", ... ("text" for an unknown one).
    virtual HRESULT get_type(BSTR* type) = 0;
    /// Whether a checkbox or radio button is checked (VARIANT_FALSE for other kinds).
    virtual HRESULT get_checked(VARIANT_BOOL* checked) = 0;
    /// Checks or unchecks it; checking a radio button unchecks the others of its
    /// group. No event is raised, as with put_value.
    virtual HRESULT put_checked(VARIANT_BOOL checked) = 0;

protected:
    ~IHTMLInputElement2() = default;
};

/// A SELECT element's kind and options.
class NAVORIN_EXPORT IHTMLSelectElement2 : public IDispatch {
public:
    using Base = IDispatch;
    /// The interface's identity for QueryInterface.
    static constexpr IID iid{"IHTMLSelectElement2"};

    /// "select-one", or "select-multiple" when several options may be chosen.
    virtual HRESULT get_type(BSTR* type) = 0;
    /// Its options in document order (those of its groups included); each item
    /// offers IHTMLOptionElement.
    virtual HRESULT get_options(ComPtr<IHTMLElementCollection>* options) = 0;

protected:
    ~IHTMLSelectElement2() = default;
};

/// An OPTION of a select.
class NAVORIN_EXPORT IHTMLOptionElement : public IDispatch {
public:
    using Base = IDispatch;
    /// The interface's identity for QueryInterface.
    static constexpr IID iid{"IHTMLOptionElement"};

    /// What the form sends when the option is chosen (its text when it has no value).
    virtual HRESULT get_value(BSTR* value) = 0;
    /// What a person reads of it.
    virtual HRESULT get_text(BSTR* text) = 0;
    /// Whether it is chosen.
    virtual HRESULT get_selected(VARIANT_BOOL* selected) = 0;
    /// Chooses it or leaves it; choosing one option of a single select leaves the
    /// others. No event is raised, as with put_value.
    virtual HRESULT put_selected(VARIANT_BOOL selected) = 0;

protected:
    ~IHTMLOptionElement() = default;
};

/// A BUTTON element.
class NAVORIN_EXPORT IHTMLButtonElement : public IDispatch {
public:
    using Base = IDispatch;
    /// The interface's identity for QueryInterface.
    static constexpr IID iid{"IHTMLButtonElement"};

    /// "submit", "reset" or "button".
    virtual HRESULT get_type(BSTR* type) = 0;
    /// The name it is sent under when it submits its form.
    virtual HRESULT get_name(BSTR* name) = 0;
    /// The value it is sent with.
    virtual HRESULT get_value(BSTR* value) = 0;

protected:
    ~IHTMLButtonElement() = default;
};

}  // namespace com
