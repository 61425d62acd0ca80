/*
 * Builds scriptable HTML elements, forms and collections whose state tests set directly and whose
 * COM interfaces the code under test calls. Property reads go through Give and other calls through
 * Enter, so a scripted failure comes back before the object's own state changes. Forms and selects
 * create their children with the parent's log and a label derived from the parent's, which keeps
 * one ordered record. The item methods of forms and collections share Lookup, so both treat
 * positions, names and empty entries alike.
 */
#include "tests/double/FakeElements.h"

namespace navorin::test {

namespace {

FieldKind KindOf(const std::u16string& tag)
{
    std::u16string upper = tag;
    for (char16_t& c : upper) {
        // Folds ASCII letters only, independent of locale: "input" and "Input" both become
        // "INPUT", while other characters stay as they are.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    if (upper == u"INPUT") return FieldKind::Input;
    if (upper == u"SELECT") return FieldKind::Select;
    if (upper == u"TEXTAREA") return FieldKind::TextArea;
    if (upper == u"OPTION") return FieldKind::Option;
    if (upper == u"BUTTON") return FieldKind::Button;
    return FieldKind::Other;
}

// An option or other element has no default type and gets an empty string.
std::u16string DefaultType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Input: return u"text";
    case FieldKind::Select: return u"select-one";
    case FieldKind::TextArea: return u"textarea";
    case FieldKind::Button: return u"submit";
    default: return {};
    }
}

// COM's true is -1, not 1, so a bool must be mapped rather than converted.
com::VARIANT_BOOL Flag(bool on) { return on ? com::VARIANT_TRUE : com::VARIANT_FALSE; }

// Finds an item by position (VT_I4) or by name (VT_BSTR). A miss is not an error: it returns S_OK
// with an empty result, so callers must check the pointer as well as the status.
template <typename Item>
HRESULT Lookup(const std::vector<ComPtr<Item>>& items, const com::VARIANT& name,
               const std::function<bool(Item&, const std::u16string&)>& matches, ComPtr<com::IDispatch>* result)
{
    if (!result) return com::E_POINTER;
    result->reset();
    if (name.vt == com::VT_I4) {
        // With three items, positions 0 to 2 are valid; -1 and 3 leave the result empty and still
        // succeed.
        if (name.lVal >= 0 && static_cast<std::size_t>(name.lVal) < items.size()) {
            if (const auto& item = items[static_cast<std::size_t>(name.lVal)]) *result = item->AsDispatch();
        }
        return com::S_OK;
    }
    if (name.vt == com::VT_BSTR) {
        for (const auto& item : items) {
            // Empty entries have nothing to compare and are skipped; the first match in order
            // wins.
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

// ---- FakeElement

FakeElement::FakeElement(std::shared_ptr<CallLog> log, std::string label, std::u16string tagName,
                         std::u16string elementId, std::u16string elementName, std::u16string elementValue)
    : FakeObject(std::move(log), std::move(label)),
      tag(std::move(tagName)),
      id(std::move(elementId)),
      name(std::move(elementName)),
      value(std::move(elementValue)),
      kind(KindOf(tag)),
      type(DefaultType(kind))
{
    // Only a select gets a collection; for other kinds options_ stays null, so AddOption may be
    // called on a select only.
    if (kind == FieldKind::Select) options_ = com::MakeCom<FakeCollection>(SharedLog(), Label() + ".options");
}

bool FakeElement::Offers(const com::IID& riid) const
{
    // Asked first so that the query is logged even when the element's kind then turns it down.
    if (!Allows(riid)) return false;
    if (riid == com::IHTMLInputElement::iid) return kind == FieldKind::Input;
    if (riid == com::IHTMLSelectElement::iid) return kind == FieldKind::Select;
    if (riid == com::IHTMLTextAreaElement::iid) return kind == FieldKind::TextArea;
    if (riid == com::IHTMLInputElement2::iid) return kind == FieldKind::Input;
    if (riid == com::IHTMLSelectElement2::iid) return kind == FieldKind::Select;
    if (riid == com::IHTMLOptionElement::iid) return kind == FieldKind::Option;
    if (riid == com::IHTMLButtonElement::iid) return kind == FieldKind::Button;
    // What remains, such as IHTMLElement and IHTMLElement2, is offered whatever the kind.
    return true;
}

HRESULT FakeElement::click()
{
    const HRESULT hr = Enter("click");
    if (com::Failed(hr)) return hr;
    // Counted before the handler runs, so OnClick already sees this click in clicks. A scripted
    // failure reaches neither.
    ++clicks;
    if (OnClick) OnClick();
    return hr;
}

HRESULT FakeElement::get_type(BSTR* out) { return Give("type", out, type); }
HRESULT FakeElement::get_checked(com::VARIANT_BOOL* out) { return Give("checked", out, Flag(checked)); }
// An option's selected state and an input's checked state are the same field, checked.
HRESULT FakeElement::get_selected(com::VARIANT_BOOL* out) { return Give("selected", out, Flag(checked)); }
HRESULT FakeElement::get_text(BSTR* out) { return Give("text", out, innerText); }

HRESULT FakeElement::put_checked(com::VARIANT_BOOL on)
{
    const HRESULT hr = Enter("put_checked", on ? "TRUE" : "FALSE");
    // Any nonzero value counts as true. With RefuseState the call still reports success, so a
    // caller notices only by reading the state back.
    if (com::Succeeded(hr) && !RefuseState) checked = on != com::VARIANT_FALSE;
    return hr;
}

HRESULT FakeElement::put_selected(com::VARIANT_BOOL on)
{
    const HRESULT hr = Enter("put_selected", on ? "TRUE" : "FALSE");
    if (com::Succeeded(hr) && !RefuseState) checked = on != com::VARIANT_FALSE;
    return hr;
}

HRESULT FakeElement::get_options(ComPtr<com::IHTMLElementCollection>* out) { return Give("options", out, options_); }

// Appends an option that shares this select's log. Choosing it does not clear the options chosen
// earlier.
ComPtr<FakeElement> FakeElement::AddOption(std::u16string optionValue, std::u16string label, bool chosen)
{
    auto option =
        com::MakeCom<FakeElement>(SharedLog(), Label() + ".option[" + std::to_string(options_->elements.size()) + "]",
                                  u"OPTION", std::u16string(), std::u16string(), std::move(optionValue));
    option->innerText = std::move(label);
    option->checked = chosen;
    options_->elements.push_back(option);
    return option;
}

HRESULT FakeElement::get_id(BSTR* out) { return Give("id", out, id); }
HRESULT FakeElement::get_tagName(BSTR* out) { return Give("tagName", out, tag); }
HRESULT FakeElement::get_innerHTML(BSTR* out) { return Give("innerHTML", out, innerHTML); }
HRESULT FakeElement::get_innerText(BSTR* out) { return Give("innerText", out, innerText); }
// The member text serves toString only; get_text and get_innerText both read innerText.
HRESULT FakeElement::toString(BSTR* out) { return Give("toString", out, text); }
HRESULT FakeElement::get_name(BSTR* out) { return Give("name", out, name); }
HRESULT FakeElement::get_value(BSTR* out) { return Give("value", out, value); }

HRESULT FakeElement::put_value(const BSTR& newValue)
{
    const HRESULT hr = Enter("put_value", DescribeBstr(newValue));
    if (com::Failed(hr)) return hr;
    // Takes may store something other than what was sent, yet the call still succeeds; the log
    // keeps the value as sent.
    value = Takes ? Takes(newValue) : newValue;
    return hr;
}

// ---- FakeForm

FakeForm::FakeForm(std::shared_ptr<CallLog> log, std::string label, std::u16string formName)
    : FakeObject(std::move(log), std::move(label)), name(std::move(formName))
{
}

HRESULT FakeForm::get_name(BSTR* out) { return Give("name", out, name); }
HRESULT FakeForm::get_id(BSTR* out) { return Give("id", out, id); }
HRESULT FakeForm::get_tagName(BSTR* out) { return Give("tagName", out, std::u16string(u"FORM")); }
HRESULT FakeForm::get_innerHTML(BSTR* out) { return Give("innerHTML", out, std::u16string()); }
HRESULT FakeForm::get_innerText(BSTR* out) { return Give("innerText", out, std::u16string()); }
HRESULT FakeForm::toString(BSTR* out) { return Give("toString", out, std::u16string(u"[object HTMLFormElement]")); }

HRESULT FakeForm::get_length(std::int32_t* out)
{
    // Holes are counted, so positions run up to length - 1 even where item gives nothing.
    return Give("length", out, static_cast<std::int32_t>(fields_.size()));
}

// Only itemName selects the field; index is logged but plays no part in the lookup.
HRESULT FakeForm::item(const com::VARIANT& itemName, const com::VARIANT& index, ComPtr<com::IDispatch>* result)
{
    // Emptied before Enter so that a scripted failure leaves no old pointer behind. A null result
    // is still logged, then rejected by Lookup.
    if (result) result->reset();
    const HRESULT hr = Enter("item", DescribeVariant(itemName) + ", " + DescribeVariant(index));
    if (com::Failed(hr)) return hr;
    const HRESULT found = Lookup<FakeElement>(
        fields_, itemName, [](FakeElement& e, const std::u16string& n) { return e.name == n || e.id == n; }, result);
    // A lookup error wins; otherwise the scripted status is kept, which may be a success code
    // other than S_OK.
    return com::Failed(found) ? found : hr;
}

HRESULT FakeForm::submit()
{
    const HRESULT hr = Enter("submit");
    if (com::Failed(hr)) return hr;
    // As with click, the count is raised before the handler runs.
    ++submits;
    if (OnSubmit) OnSubmit();
    return hr;
}

ComPtr<FakeElement> FakeForm::AddField(std::u16string tag, std::u16string fieldId, std::u16string fieldName,
                                       std::u16string fieldValue)
{
    auto field =
        com::MakeCom<FakeElement>(SharedLog(), Label() + "[" + std::to_string(fields_.size()) + "]", std::move(tag),
                                  std::move(fieldId), std::move(fieldName), std::move(fieldValue));
    fields_.push_back(field);
    return field;
}

void FakeForm::AddHole() { fields_.emplace_back(); }

// Looks without logging, so a test's own lookups do not appear among the calls. One pass checks
// name and id together: an earlier field's id beats a later field's name.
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
    // Forms take precedence: once there is one form, elements are not counted. item makes the same
    // choice, so length and positions agree.
    return Give("length", out, static_cast<std::int32_t>(forms.empty() ? elements.size() : forms.size()));
}

HRESULT FakeCollection::item(const com::VARIANT& itemName, const com::VARIANT& index, ComPtr<com::IDispatch>* result)
{
    if (result) result->reset();
    const HRESULT hr = Enter("item", DescribeVariant(itemName) + ", " + DescribeVariant(index));
    if (com::Failed(hr)) return hr;
    HRESULT found = com::S_OK;
    if (!forms.empty()) {
        // Forms match by name only, whereas elements below match by name or id.
        const auto byName = [](FakeForm& f, const std::u16string& n) { return f.name == n; };
        found = Lookup<FakeForm>(forms, itemName, byName, result);
    } else {
        const auto byNameOrId = [](FakeElement& e, const std::u16string& n) { return e.name == n || e.id == n; };
        found = Lookup<FakeElement>(elements, itemName, byNameOrId, result);
    }
    return com::Failed(found) ? found : hr;
}

}  // namespace navorin::test
