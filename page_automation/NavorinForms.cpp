// The operations a form needs beyond the class's own: checked states, radio groups,
// options, forms and fields found by name or id, submit buttons and clicks, and
// the links' texts. Unlike the class's own, each says what went wrong, and where.
#include <navorin/page_automation/Navorin.h>

#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/OleError.h>

#include "page_automation/BrowserReads.h"

#include <cstdint>
#include <string>
#include <vector>

namespace navorin {

namespace {

using classlib::Exception;
using classlib::OleCheck;
using com::ComPtr;
using com::VARIANT;
using detail::FieldByName;
using detail::ForEachItem;
using detail::FormsOf;
using detail::HoldForTheCall;
using detail::HtmlDocument;
using detail::Query;
using detail::ReadAfresh;
using detail::StrArg;
using detail::TagName;

UnicodeString Number(std::int64_t n) { return classlib::FromSystemCodePage(std::to_string(n)); }
UnicodeString Quoted(const UnicodeString& s) { return u"\"" + s + u"\""; }

// "a, b, c", each quoted; "none" for none.
UnicodeString QuotedList(const std::vector<UnicodeString>& items)
{
    if (items.empty()) return u"none";
    UnicodeString out;
    for (const UnicodeString& item : items) out += (out.empty() ? u"" : u", ") + Quoted(item);
    return out;
}

UnicodeString PageAddress(com::IWebBrowser2& browser)
{
    com::BSTR url;
    OleCheck(browser.get_LocationURL(&url));
    return url;
}

UnicodeString FormCount(std::int32_t count) { return Number(count) + (count == 1 ? u" form" : u" forms"); }

bool IsOn(com::VARIANT_BOOL b) { return b != com::VARIANT_FALSE; }
com::VARIANT_BOOL Flag(bool on) { return on ? com::VARIANT_TRUE : com::VARIANT_FALSE; }

template <typename I>
UnicodeString Read(I& from, com::HRESULT (I::*getter)(com::BSTR*))
{
    com::BSTR out;
    OleCheck((from.*getter)(&out));
    return out;
}

template <typename I>
bool ReadFlag(I& from, com::HRESULT (I::*getter)(com::VARIANT_BOOL*))
{
    com::VARIANT_BOOL out = com::VARIANT_FALSE;
    OleCheck((from.*getter)(&out));
    return IsOn(out);
}

// What a field is, as the messages name it and the operations choose by.
struct Kind {
    UnicodeString tag;   // "INPUT", "SELECT", "TEXTAREA", "BUTTON", ...
    UnicodeString type;  // the input's, select's or button's type; "" for others
};

Kind KindOf(const ComPtr<com::IHTMLElement>& element)
{
    Kind kind{TagName(*element), {}};
    if (kind.tag == u"INPUT") {
        kind.type = Read(*Query<com::IHTMLInputElement2>(element), &com::IHTMLInputElement2::get_type);
    } else if (kind.tag == u"SELECT") {
        kind.type = Read(*Query<com::IHTMLSelectElement2>(element), &com::IHTMLSelectElement2::get_type);
    } else if (kind.tag == u"BUTTON") {
        kind.type = Read(*Query<com::IHTMLButtonElement>(element), &com::IHTMLButtonElement::get_type);
    }
    return kind;
}

UnicodeString Described(const Kind& kind)
{
    if (kind.tag == u"INPUT") {
        if (kind.type == u"checkbox") return u"a checkbox";
        if (kind.type == u"radio") return u"a radio button";
        return u"an input of type " + kind.type;
    }
    if (kind.tag == u"SELECT") return kind.type == u"select-multiple" ? u"a multiple select" : u"a select";
    if (kind.tag == u"TEXTAREA") return u"a text area";
    return u"a " + kind.tag + u" element";
}

bool IsSubmitButton(const Kind& kind)
{
    return (kind.tag == u"INPUT" && kind.type == u"submit") || (kind.tag == u"BUTTON" && kind.type == u"submit");
}

// One operation's form and the words that place it on its page.
class FormAt {
public:
    FormAt(com::IWebBrowser2* browser, int number) : number_(number)
    {
        if (!browser) throw Exception(u"Form " + Number(number) + u" not found: there is no browser control");
        browser_ = browser;
        const ComPtr<com::IHTMLElementCollection> forms = FormsOf(*browser);
        if (!forms) throw Exception(u"Form " + Number(number) + u" not found: the browser control shows no document");
        std::int32_t count = 0;
        OleCheck(forms->get_length(&count));
        if (number >= 0 && number < count) {
            ComPtr<com::IDispatch> item;
            OleCheck(forms->item(VARIANT::I4(number), StrArg({}), &item));
            form_ = Query<com::IHTMLFormElement>(item);
        }
        if (!form_) {
            throw Exception(u"Form " + Number(number) + u" not found: the page " + PageAddress(*browser) + u" has " +
                            FormCount(count));
        }
    }

    com::IHTMLFormElement& form() const { return *form_; }

    // "form 0 of the page http://…"
    UnicodeString where() const { return u"form " + Number(number_) + u" of the page " + PageAddress(*browser_); }
    // "Field "x" of form 0 of the page http://…"
    UnicodeString field(const UnicodeString& name) const { return u"Field " + Quoted(name) + u" of " + where(); }

    // The field of that name or id; raises when there is none.
    ComPtr<com::IHTMLElement> fieldNamed(const UnicodeString& name) const
    {
        ComPtr<com::IHTMLElement> element = FieldByName(*form_, name);
        if (!element) {
            throw Exception(u"Field " + Quoted(name) + u" not found: " + where() + u" has no field of that name or id");
        }
        return element;
    }

    [[noreturn]] void wrongKind(const UnicodeString& name, const Kind& kind, const UnicodeString& call) const
    {
        throw Exception(field(name) + u" is " + Described(kind) + u", which " + call + u" does not apply to");
    }

private:
    com::IWebBrowser2* browser_ = nullptr;
    int number_;
    ComPtr<com::IHTMLFormElement> form_;
};

// The field's name as the form sends it (an input's, select's, text area's or
// button's), else "".
UnicodeString SentName(const ComPtr<com::IHTMLElement>& element, const UnicodeString& tag)
{
    if (tag == u"INPUT") return Read(*Query<com::IHTMLInputElement>(element), &com::IHTMLInputElement::get_name);
    if (tag == u"SELECT") return Read(*Query<com::IHTMLSelectElement>(element), &com::IHTMLSelectElement::get_name);
    if (tag == u"TEXTAREA") {
        return Read(*Query<com::IHTMLTextAreaElement>(element), &com::IHTMLTextAreaElement::get_name);
    }
    if (tag == u"BUTTON") return Read(*Query<com::IHTMLButtonElement>(element), &com::IHTMLButtonElement::get_name);
    return {};
}

struct Radio {
    ComPtr<com::IHTMLInputElement2> input;
    UnicodeString value;
};

// The radio buttons of the group, in order; raises when no field bears the name or
// one that does is no radio button.
std::vector<Radio> RadioGroup(const FormAt& at, const UnicodeString& group, const UnicodeString& call)
{
    std::vector<Radio> radios;
    bool named = false;
    ForEachItem<com::IHTMLElement>(at.form(), StrArg({}), [&](const ComPtr<com::IHTMLElement>& element) {
        if (!element || TagName(*element) != u"INPUT") return true;
        if (SentName(element, u"INPUT") != group || group.empty()) return true;
        named = true;
        const Kind kind = KindOf(element);
        if (kind.type != u"radio") at.wrongKind(group, kind, call);
        radios.push_back({Query<com::IHTMLInputElement2>(element),
                          Read(*Query<com::IHTMLInputElement>(element), &com::IHTMLInputElement::get_value)});
        return true;
    });
    if (!named) {
        throw Exception(u"Radio group " + Quoted(group) + u" not found: " + at.where() +
                        u" has no radio button of that name");
    }
    return radios;
}

struct Option {
    ComPtr<com::IHTMLOptionElement> option;
    UnicodeString value;
    UnicodeString label;
    bool chosen = false;
};

struct Select {
    Kind kind;
    std::vector<Option> options;
};

Select SelectNamed(const FormAt& at, const UnicodeString& name, const UnicodeString& call)
{
    const ComPtr<com::IHTMLElement> element = at.fieldNamed(name);
    Select select{KindOf(element), {}};
    if (select.kind.tag != u"SELECT") at.wrongKind(name, select.kind, call);
    ComPtr<com::IHTMLElementCollection> options;
    OleCheck(Query<com::IHTMLSelectElement2>(element)->get_options(&options));
    if (!options) return select;
    ForEachItem<com::IHTMLOptionElement>(*options, StrArg({}), [&](const ComPtr<com::IHTMLOptionElement>& option) {
        if (!option) return true;
        select.options.push_back({option, Read(*option, &com::IHTMLOptionElement::get_value),
                                  Read(*option, &com::IHTMLOptionElement::get_text),
                                  ReadFlag(*option, &com::IHTMLOptionElement::get_selected)});
        return true;
    });
    return select;
}

UnicodeString OptionsListed(const std::vector<Option>& options)
{
    UnicodeString out;
    for (const Option& o : options) out += (out.empty() ? u"" : u", ") + Quoted(o.value) + u" " + o.label;
    return out.empty() ? UnicodeString(u"none") : out;
}

// Clicks, and words a refusal of the page's as this operation's.
void Click(const ComPtr<com::IHTMLElement>& element, const UnicodeString& what)
{
    try {
        OleCheck(Query<com::IHTMLElement2>(element)->click());
    } catch (const classlib::EOleSysError& e) {
        if (e.ErrorCode() != com::DISP_E_EXCEPTION) throw;
        throw Exception(u"Cannot click " + what + u": " + e.Message());
    }
}

void ChooseOptions(com::IWebBrowser2* browser, int formNumber, const UnicodeString& name,
                   const std::vector<UnicodeString>& choices, TOptionMatch by, const UnicodeString& call)
{
    const FormAt at(browser, formNumber);
    Select select = SelectNamed(at, name, call);
    if (select.kind.type != u"select-multiple" && choices.size() != 1) {
        throw Exception(at.field(name) + u" is " + Described(select.kind) + u", which takes one choice, not " +
                        Number(static_cast<std::int64_t>(choices.size())));
    }
    std::vector<bool> wanted(select.options.size(), false);
    for (const UnicodeString& choice : choices) {
        std::size_t i = 0;
        while (i < select.options.size() &&
               (by == TOptionMatch::omValue ? select.options[i].value : select.options[i].label) != choice) {
            ++i;
        }
        if (i == select.options.size()) {
            throw Exception(at.field(name) + u" has no option whose " +
                            (by == TOptionMatch::omValue ? u"value" : u"label") + u" is " + Quoted(choice) +
                            u" (its options: " + OptionsListed(select.options) + u")");
        }
        wanted[i] = true;
    }
    // A single select leaves the others by itself; a multiple one is told each.
    for (std::size_t i = 0; i < select.options.size(); ++i) {
        if (wanted[i] && !select.options[i].chosen) OleCheck(select.options[i].option->put_selected(com::VARIANT_TRUE));
    }
    if (select.kind.type == u"select-multiple") {
        for (std::size_t i = 0; i < select.options.size(); ++i) {
            if (!wanted[i] && select.options[i].chosen) {
                OleCheck(select.options[i].option->put_selected(com::VARIANT_FALSE));
            }
        }
    }
    std::vector<UnicodeString> chosen;
    bool same = true;
    for (std::size_t i = 0; i < select.options.size(); ++i) {
        const bool on = ReadFlag(*select.options[i].option, &com::IHTMLOptionElement::get_selected);
        if (on) chosen.push_back(select.options[i].value);
        same = same && on == wanted[i];
    }
    if (!same) {
        for (const Option& o : select.options) OleCheck(o.option->put_selected(Flag(o.chosen)));
        throw Exception(at.field(name) + u" does not take the choice " + QuotedList(choices) + u": it reads back " +
                        QuotedList(chosen));
    }
}

// Sets the value and reads it back; a value the field does not take is taken back,
// so that a refusal loses nothing of what the field held.
template <typename Field>
void FillChecked(const FormAt& at, const UnicodeString& name, Field& field, const UnicodeString& value)
{
    const UnicodeString before = Read(field, &Field::get_value);
    OleCheck(field.put_value(value));
    const UnicodeString readBack = Read(field, &Field::get_value);
    if (readBack == value) return;
    OleCheck(field.put_value(before));
    throw Exception(at.field(name) + u" does not take the value " + Quoted(value) + u": it reads back " +
                    Quoted(readBack));
}

}  // namespace

int TNavorin::WebFormNumber(const UnicodeString& NameOrId)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    if (!FWebBrowser)
        throw Exception(u"No form has the name or id " + Quoted(NameOrId) + u": there is no browser control");
    return ReadAfresh(nullptr, [&] {
        const ComPtr<com::IHTMLElementCollection> forms = FormsOf(*FWebBrowser);
        int found = -1;
        std::int32_t count = 0;
        if (forms) {
            OleCheck(forms->get_length(&count));
            int position = 0;
            ForEachItem<com::IHTMLFormElement>(*forms, VARIANT::I4(0), [&](const ComPtr<com::IHTMLFormElement>& form) {
                if (form && !NameOrId.empty()) {
                    const UnicodeString id = Read(*Query<com::IHTMLElement>(form), &com::IHTMLElement::get_id);
                    if (id == NameOrId || Read(*form, &com::IHTMLFormElement::get_name) == NameOrId) found = position;
                }
                ++position;
                return found < 0;
            });
        }
        if (!forms) {
            throw Exception(u"No form has the name or id " + Quoted(NameOrId) +
                            u": the browser control shows no document");
        }
        if (found < 0) {
            throw Exception(u"No form has the name or id " + Quoted(NameOrId) + u": the page " +
                            PageAddress(*FWebBrowser) + u" has " + FormCount(count));
        }
        return found;
    });
}

int TNavorin::WebFormFieldNumber(int FormNumber, const UnicodeString& NameOrId)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    return ReadAfresh(nullptr, [&] {
        const FormAt at(FWebBrowser, FormNumber);
        int found = -1;
        int position = 0;
        ForEachItem<com::IHTMLElement>(at.form(), StrArg({}), [&](const ComPtr<com::IHTMLElement>& element) {
            if (element && !NameOrId.empty()) {
                if (Read(*element, &com::IHTMLElement::get_id) == NameOrId ||
                    SentName(element, TagName(*element)) == NameOrId) {
                    found = position;
                }
            }
            ++position;
            return found < 0;
        });
        if (found < 0) {
            throw Exception(u"Field " + Quoted(NameOrId) + u" not found: " + at.where() +
                            u" has no field of that name or id");
        }
        return found;
    });
}

void TNavorin::WebFormFillField(int FormNumber, const UnicodeString& FieldName, const UnicodeString& NewValue)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    const ComPtr<com::IHTMLElement> element = at.fieldNamed(FieldName);
    const Kind kind = KindOf(element);
    if (kind.tag == u"INPUT") {
        for (const char16_t* refused : {u"checkbox", u"radio", u"file", u"submit", u"reset", u"button", u"image"}) {
            if (kind.type == refused) at.wrongKind(FieldName, kind, u"WebFormFillField");
        }
        FillChecked(at, FieldName, *Query<com::IHTMLInputElement>(element), NewValue);
    } else if (kind.tag == u"SELECT") {
        FillChecked(at, FieldName, *Query<com::IHTMLSelectElement>(element), NewValue);
    } else if (kind.tag == u"TEXTAREA") {
        FillChecked(at, FieldName, *Query<com::IHTMLTextAreaElement>(element), NewValue);
    } else {
        at.wrongKind(FieldName, kind, u"WebFormFillField");
    }
}

bool TNavorin::WebFormFieldChecked(int FormNumber, const UnicodeString& FieldName)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    return ReadAfresh(nullptr, [&] {
        const FormAt at(FWebBrowser, FormNumber);
        const ComPtr<com::IHTMLElement> element = at.fieldNamed(FieldName);
        const Kind kind = KindOf(element);
        if (kind.type != u"checkbox" && kind.type != u"radio") at.wrongKind(FieldName, kind, u"WebFormFieldChecked");
        return ReadFlag(*Query<com::IHTMLInputElement2>(element), &com::IHTMLInputElement2::get_checked);
    });
}

void TNavorin::WebFormSetFieldChecked(int FormNumber, const UnicodeString& FieldName, bool Checked)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    const ComPtr<com::IHTMLElement> element = at.fieldNamed(FieldName);
    const Kind kind = KindOf(element);
    if (kind.type != u"checkbox") at.wrongKind(FieldName, kind, u"WebFormSetFieldChecked");
    const ComPtr<com::IHTMLInputElement2> input = Query<com::IHTMLInputElement2>(element);
    const bool before = ReadFlag(*input, &com::IHTMLInputElement2::get_checked);
    OleCheck(input->put_checked(Flag(Checked)));
    if (ReadFlag(*input, &com::IHTMLInputElement2::get_checked) != Checked) {
        OleCheck(input->put_checked(Flag(before)));
        throw Exception(at.field(FieldName) + u" does not take being " + (Checked ? u"checked" : u"unchecked"));
    }
}

UnicodeString TNavorin::WebFormRadioValue(int FormNumber, const UnicodeString& GroupName)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    return ReadAfresh(nullptr, [&] {
        const FormAt at(FWebBrowser, FormNumber);
        for (const Radio& radio : RadioGroup(at, GroupName, u"WebFormRadioValue")) {
            if (ReadFlag(*radio.input, &com::IHTMLInputElement2::get_checked)) return radio.value;
        }
        return UnicodeString();
    });
}

void TNavorin::WebFormChooseRadio(int FormNumber, const UnicodeString& GroupName, const UnicodeString& Value)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    const std::vector<Radio> radios = RadioGroup(at, GroupName, u"WebFormChooseRadio");
    std::vector<UnicodeString> values;
    for (const Radio& radio : radios) {
        if (radio.value != Value) {
            values.push_back(radio.value);
            continue;
        }
        OleCheck(radio.input->put_checked(com::VARIANT_TRUE));
        if (!ReadFlag(*radio.input, &com::IHTMLInputElement2::get_checked)) {
            throw Exception(u"Radio group " + Quoted(GroupName) + u" of " + at.where() + u" does not take the value " +
                            Quoted(Value));
        }
        return;
    }
    throw Exception(u"Radio group " + Quoted(GroupName) + u" of " + at.where() + u" has no button whose value is " +
                    Quoted(Value) + u" (its values: " + QuotedList(values) + u")");
}

void TNavorin::WebFormFieldOptions(int FormNumber, const UnicodeString& FieldName, TStrings& Values, TStrings& Labels)
{
    if (&Values == &Labels)
        throw Exception(u"WebFormFieldOptions needs one list for the values and another for the labels");
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const Select select = ReadAfresh(
        nullptr, [&] { return SelectNamed(FormAt(FWebBrowser, FormNumber), FieldName, u"WebFormFieldOptions"); });
    Values.Clear();
    Labels.Clear();
    for (const Option& o : select.options) {
        Values.Add(o.value);
        Labels.Add(o.label);
    }
}

void TNavorin::WebFormFieldChosen(int FormNumber, const UnicodeString& FieldName, TStrings& Values)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const Select select = ReadAfresh(
        nullptr, [&] { return SelectNamed(FormAt(FWebBrowser, FormNumber), FieldName, u"WebFormFieldChosen"); });
    Values.Clear();
    for (const Option& o : select.options) {
        if (o.chosen) Values.Add(o.value);
    }
}

void TNavorin::WebFormChooseOption(int FormNumber, const UnicodeString& FieldName, const UnicodeString& Choice,
                                   TOptionMatch By)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    ChooseOptions(FWebBrowser, FormNumber, FieldName, {Choice}, By, u"WebFormChooseOption");
}

void TNavorin::WebFormChooseOptions(int FormNumber, const UnicodeString& FieldName, const TStrings& Choices,
                                    TOptionMatch By)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    std::vector<UnicodeString> choices;
    choices.reserve(static_cast<std::size_t>(Choices.Count()));
    for (int i = 0; i < Choices.Count(); ++i) choices.push_back(Choices[i]);
    ChooseOptions(FWebBrowser, FormNumber, FieldName, choices, By, u"WebFormChooseOptions");
}

void TNavorin::WebFormSubmitWith(int FormNumber, const UnicodeString& ButtonName)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    struct Button {
        ComPtr<com::IHTMLElement> element;
        Kind kind;
    };
    std::vector<Button> buttons;
    ComPtr<com::IHTMLElement> chosen;
    ForEachItem<com::IHTMLElement>(at.form(), StrArg({}), [&](const ComPtr<com::IHTMLElement>& element) {
        if (!element) return true;
        const UnicodeString tag = TagName(*element);
        if (tag != u"INPUT" && tag != u"BUTTON") return true;
        const Kind kind = KindOf(element);
        if (!IsSubmitButton(kind)) return true;
        buttons.push_back({element, kind});
        if (!ButtonName.empty() &&
            (SentName(element, tag) == ButtonName || Read(*element, &com::IHTMLElement::get_id) == ButtonName)) {
            chosen = element;
        }
        return !chosen;
    });
    std::vector<UnicodeString> labels;
    if (!chosen) {
        // No name or id matched: the label a person reads, read of all only now.
        for (const Button& b : buttons) {
            const UnicodeString label = b.kind.tag == u"INPUT" ? Read(*Query<com::IHTMLInputElement>(b.element),
                                                                      &com::IHTMLInputElement::get_value)
                                                               : Read(*b.element, &com::IHTMLElement::get_innerText);
            if (!chosen && label == ButtonName) chosen = b.element;
            labels.push_back(label);
        }
    }
    if (!chosen) {
        throw Exception(u"Submit button " + Quoted(ButtonName) + u" not found: " + at.where() +
                        u" has none of that name, id or label (its submit buttons: " + QuotedList(labels) + u")");
    }
    Click(chosen, u"submit button " + Quoted(ButtonName) + u" of " + at.where());
}

void TNavorin::WebFormClick(int FormNumber, const UnicodeString& FieldName)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    Click(at.fieldNamed(FieldName), u"field " + Quoted(FieldName) + u" of " + at.where());
}

void TNavorin::WebLinkTexts(TStrings& Texts)
{
    if (&Texts == FLinks.get()) throw Exception(u"WebLinkTexts needs a list of its own for the texts, not Links");
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    if (!FWebBrowser) return;
    ReadAfresh(FLinks.get(), [&] {
        FLinks->Clear();
        Texts.Clear();
        const ComPtr<com::IHTMLDocument2> document = HtmlDocument(*FWebBrowser);
        if (!document) return;
        ComPtr<com::IHTMLElementCollection> links;
        OleCheck(document->get_links(&links));
        if (!links) return;
        ForEachItem<com::IHTMLElement>(*links, StrArg({}), [&](const ComPtr<com::IHTMLElement>& link) {
            if (!link) return true;
            const UnicodeString address = Read(*link, &com::IHTMLElement::toString);
            const UnicodeString text = Read(*link, &com::IHTMLElement::get_innerText);
            FLinks->Add(address);
            Texts.Add(text);
            return true;
        });
    });
}

}  // namespace navorin
