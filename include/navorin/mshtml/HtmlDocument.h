#pragma once

/// @file
/// The document model of the page a browser control shows. Every member returns a
/// status; out values are owned by the caller.

#include <navorin/Export.h>
#include <navorin/com/Dispatch.h>
#include <navorin/com/Variant.h>

#include <cstdint>

namespace com {

class IHTMLElement;
class IHTMLElementCollection;
class IHTMLTxtRange;

/// A page's document: its body, forms and links.
class NAVORIN_EXPORT IHTMLDocument2 : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IHTMLDocument2"};

    /// The body element, named without asking the page; a document without one fails the calls on it.
    virtual HRESULT get_body(ComPtr<IHTMLElement>* body) = 0;
    /// The forms, in document order.
    virtual HRESULT get_forms(ComPtr<IHTMLElementCollection>* forms) = 0;
    /// The a and area elements that carry an href, in document order.
    virtual HRESULT get_links(ComPtr<IHTMLElementCollection>* links) = 0;

protected:
    ~IHTMLDocument2() = default;
};

/// The document's selectors, as a second interface of the document: an engine
/// whose document model cannot match CSS selectors does not offer it.
class NAVORIN_EXPORT IDocumentSelector : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// The interface's identity for QueryInterface.
    static constexpr IID iid{"IDocumentSelector"};

    /// The first element, in document order, that the CSS selector matches; S_OK and
    /// an empty result when none does. A selector that does not parse fails.
    virtual HRESULT querySelector(const BSTR& selector, ComPtr<IHTMLElement>* element) = 0;

protected:
    ~IDocumentSelector() = default;
};

/// Elements of the document, in document order, read afresh.
class NAVORIN_EXPORT IHTMLElementCollection : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IHTMLElementCollection"};

    /// How many there are now.
    virtual HRESULT get_length(std::int32_t* length) = 0;
    /// name: a position (VT_I4) or a name or id (VT_BSTR); index: VT_I4 0 or an empty
    /// VT_BSTR. No match gives S_OK and an empty result.
    virtual HRESULT item(const VARIANT& name, const VARIANT& index, ComPtr<IDispatch>* result) = 0;

protected:
    ~IHTMLElementCollection() = default;
};

/// A form: its name, its fields, and its submission.
class NAVORIN_EXPORT IHTMLFormElement : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IHTMLFormElement"};

    /// The form's name attribute ("" when it has none).
    virtual HRESULT get_name(BSTR* name) = 0;
    /// How many fields it has.
    virtual HRESULT get_length(std::int32_t* length) = 0;
    /// A field, found as IHTMLElementCollection::item finds an element.
    virtual HRESULT item(const VARIANT& name, const VARIANT& index, ComPtr<IDispatch>* result) = 0;
    /// Submits the form, as its script-side submit() does; returns at once.
    virtual HRESULT submit() = 0;

protected:
    ~IHTMLFormElement() = default;
};

/// Any element of the document.
class NAVORIN_EXPORT IHTMLElement : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IHTMLElement"};

    /// Its id attribute ("" when it has none).
    virtual HRESULT get_id(BSTR* id) = 0;
    /// Upper case for HTML elements: "INPUT", "SELECT", "TEXTAREA".
    virtual HRESULT get_tagName(BSTR* tagName) = 0;
    /// Its content as HTML.
    virtual HRESULT get_innerHTML(BSTR* html) = 0;
    /// Its content as the text it shows.
    virtual HRESULT get_innerText(BSTR* text) = 0;
    /// For a link, its resolved address.
    virtual HRESULT toString(BSTR* text) = 0;

protected:
    ~IHTMLElement() = default;
};

/// The three field kinds share one shape: a name and a value.
class NAVORIN_EXPORT IHTMLInputElement : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IHTMLInputElement"};

    /// The field's name attribute.
    virtual HRESULT get_name(BSTR* name) = 0;
    /// Its current value.
    virtual HRESULT get_value(BSTR* value) = 0;
    /// Sets its value, as a script's assignment to value would.
    virtual HRESULT put_value(const BSTR& value) = 0;

protected:
    ~IHTMLInputElement() = default;
};

/// A select field, in the shape of the other two.
class NAVORIN_EXPORT IHTMLSelectElement : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IHTMLSelectElement"};

    /// The field's name attribute.
    virtual HRESULT get_name(BSTR* name) = 0;
    /// The value of the chosen option ("" when none is).
    virtual HRESULT get_value(BSTR* value) = 0;
    /// Chooses the option of that value; with none, no option is chosen.
    virtual HRESULT put_value(const BSTR& value) = 0;

protected:
    ~IHTMLSelectElement() = default;
};

/// A textarea field, in the shape of the other two.
class NAVORIN_EXPORT IHTMLTextAreaElement : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IHTMLTextAreaElement"};

    /// The field's name attribute.
    virtual HRESULT get_name(BSTR* name) = 0;
    /// Its current text.
    virtual HRESULT get_value(BSTR* value) = 0;
    /// Sets its text.
    virtual HRESULT put_value(const BSTR& value) = 0;

protected:
    ~IHTMLTextAreaElement() = default;
};

/// The body, where HTML is added to the end of the document.
class NAVORIN_EXPORT IHTMLBodyElement : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IHTMLBodyElement"};

    /// A range over the whole body.
    virtual HRESULT createTextRange(ComPtr<IHTMLTxtRange>* range) = 0;

protected:
    ~IHTMLBodyElement() = default;
};

/// A stretch of the body, into which HTML is pasted.
class NAVORIN_EXPORT IHTMLTxtRange : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// Its identity, for QueryInterface and ComPtr::As.
    static constexpr IID iid{"IHTMLTxtRange"};

    /// VARIANT_FALSE collapses to the end.
    virtual HRESULT collapse(VARIANT_BOOL start) = 0;
    /// Replaces the range with html, parsed as the body's content.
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
    /// The interface it extends, which QueryInterface walks to.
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
    /// The interface it extends, which QueryInterface walks to.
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
    /// The interface it extends, which QueryInterface walks to.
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
    /// The interface it extends, which QueryInterface walks to.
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

/// A collection's member found by its name alone.
class NAVORIN_EXPORT IHTMLElementCollection2 : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
    using Base = IDispatch;
    /// The interface's identity for QueryInterface.
    static constexpr IID iid{"IHTMLElementCollection2"};

    /// The first member whose name is name (an id is not looked at); when none is, or
    /// name is empty, the member at position otherwise. No such member gives S_OK and
    /// an empty result.
    virtual HRESULT namedItemOr(const BSTR& name, std::int32_t otherwise, ComPtr<IDispatch>* result) = 0;

protected:
    ~IHTMLElementCollection2() = default;
};

/// A BUTTON element.
class NAVORIN_EXPORT IHTMLButtonElement : public IDispatch {
public:
    /// The interface it extends, which QueryInterface walks to.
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
