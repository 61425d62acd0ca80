#pragma once

#include "browser/webengine/PageBridge.h"
#include <navorin/com/ComObject.h>
#include <navorin/com/Stream.h>
#include <navorin/mshtml/HtmlDocument.h>

#include <memory>
#include <optional>

namespace browser {

// A reference to one node of the live page (document, collection, form, field,
// body or a text range over the body). It answers QueryInterface from the kind it
// was handed out with, so no round trip is needed to learn what it is.
//
// A member of a collection or form remembers where it came from: a fact it has not
// been told yet is then asked of all the members at once, so that reading it of
// each member in turn costs one round trip, not one each.
class DomNode final : public com::ComObject<com::IHTMLDocument2, com::IDocumentSelector, com::IPersistStreamInit,
                                            com::IHTMLElementCollection, com::IHTMLFormElement, com::IHTMLElement,
                                            com::IHTMLInputElement, com::IHTMLSelectElement, com::IHTMLTextAreaElement,
                                            com::IHTMLBodyElement, com::IHTMLTxtRange, com::IHTMLElement2,
                                            com::IHTMLInputElement2, com::IHTMLSelectElement2, com::IHTMLOptionElement,
                                            com::IHTMLButtonElement, com::IHTMLElementCollection2> {
public:
    DomNode(std::shared_ptr<PageBridge> bridge, NodeHandle handle, std::optional<NodeHandle> from = std::nullopt);

    static com::ComPtr<com::IDispatch> Dispatch(const com::ComPtr<DomNode>& node);

    // IDispatch: nodes have no late-bound members.
    com::HRESULT Invoke(com::DISPID dispIdMember, std::uint16_t flags, com::VARIANT* result,
                        com::EXCEPINFO* excepInfo) override;

    // IHTMLDocument2
    com::HRESULT get_body(com::ComPtr<com::IHTMLElement>* body) override;
    com::HRESULT get_forms(com::ComPtr<com::IHTMLElementCollection>* forms) override;
    com::HRESULT get_links(com::ComPtr<com::IHTMLElementCollection>* links) override;

    // IDocumentSelector
    com::HRESULT querySelector(const com::BSTR& selector, com::ComPtr<com::IHTMLElement>* element) override;

    // IPersistStreamInit
    com::HRESULT Load(com::IStream* stream) override;
    com::HRESULT Save(com::IStream* stream, com::BOOL clearDirty) override;
    com::HRESULT InitNew() override;

    // IHTMLElementCollection and IHTMLFormElement
    com::HRESULT get_length(std::int32_t* length) override;
    com::HRESULT item(const com::VARIANT& name, const com::VARIANT& index,
                      com::ComPtr<com::IDispatch>* result) override;
    com::HRESULT submit() override;

    // IHTMLElementCollection2
    com::HRESULT namedItemOr(const com::BSTR& name, std::int32_t otherwise,
                             com::ComPtr<com::IDispatch>* result) override;

    // IHTMLElement
    com::HRESULT get_id(com::BSTR* id) override;
    com::HRESULT get_tagName(com::BSTR* tagName) override;
    com::HRESULT get_innerHTML(com::BSTR* html) override;
    com::HRESULT get_innerText(com::BSTR* text) override;
    com::HRESULT toString(com::BSTR* text) override;

    // IHTMLFormElement, IHTMLInputElement, IHTMLSelectElement, IHTMLTextAreaElement
    com::HRESULT get_name(com::BSTR* name) override;
    com::HRESULT get_value(com::BSTR* value) override;
    com::HRESULT put_value(const com::BSTR& value) override;

    // IHTMLElement2
    com::HRESULT click() override;

    // IHTMLInputElement2, IHTMLSelectElement2, IHTMLButtonElement
    com::HRESULT get_type(com::BSTR* type) override;
    com::HRESULT get_checked(com::VARIANT_BOOL* checked) override;
    com::HRESULT put_checked(com::VARIANT_BOOL checked) override;
    com::HRESULT get_options(com::ComPtr<com::IHTMLElementCollection>* options) override;

    // IHTMLOptionElement
    com::HRESULT get_text(com::BSTR* text) override;
    com::HRESULT get_selected(com::VARIANT_BOOL* selected) override;
    com::HRESULT put_selected(com::VARIANT_BOOL selected) override;

    // IHTMLBodyElement, IHTMLTxtRange
    com::HRESULT createTextRange(com::ComPtr<com::IHTMLTxtRange>* range) override;
    com::HRESULT collapse(com::VARIANT_BOOL start) override;
    com::HRESULT pasteHTML(const com::BSTR& html) override;

protected:
    bool Offers(const com::IID& riid) const override;

private:
    enum class RangeState { Whole, Start, End };

    // Reports a failure of the bridge as this object's, and returns its status.
    template <typename T>
    [[nodiscard]] com::HRESULT fail(const Result<T>& failed) const
    {
        return failWith(failed.status(), failed.description());
    }
    [[nodiscard]] com::HRESULT failWith(com::HRESULT status, const QString& description) const;
    // One fact of this node into out, from the cache when it holds it.
    using FactField = QString NodeFacts::*;
    [[nodiscard]] com::HRESULT readFact(Fact fact, FactField field, com::BSTR* out);
    [[nodiscard]] com::HRESULT readFlag(com::VARIANT_BOOL* out);
    [[nodiscard]] Result<const NodeFacts*> factsOf(unsigned wanted);
    [[nodiscard]] com::HRESULT write(const char* op, const char* what, com::VARIANT_BOOL on);
    unsigned memberFacts() const;
    static unsigned memberFactsOf(const NodeHandle& container);
    [[nodiscard]] com::HRESULT readProperty(const char* what, com::BSTR* out);
    com::ComPtr<DomNode> nodeFor(const NodeFacts& facts) const;

    std::shared_ptr<PageBridge> bridge_;
    NodeHandle handle_;
    // The collection or form this node is a member of, when it came from one.
    std::optional<NodeHandle> from_;
    RangeState range_ = RangeState::Whole;
};

}  // namespace browser
