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

// The document's selectors, as a second interface of the document: an engine
// whose document model cannot match CSS selectors does not offer it.
class NAVORIN_EXPORT IDocumentSelector : public IDispatch {
public:
    using Base = IDispatch;
    static constexpr IID iid{"IDocumentSelector"};

    // The first element, in document order, that the CSS selector matches; S_OK and
    // an empty result when none does. A selector that does not parse fails.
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

}  // namespace com
