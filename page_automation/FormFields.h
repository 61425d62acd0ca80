/*
 * Turns a form number and a field name into live elements of the page, and turns a failed lookup
 * into a sentence a person can read. An operation builds a FormAt first, which finds the form or
 * raises; the field, radio group and select lookups then take that object and use it both to reach
 * the form and to word their errors. Kinds are read as a tag and a type, and those two strings
 * decide which interface is queried and which calls apply. Values, labels and chosen states are
 * copied as they are read, while the element references beside them stay live.
 */
#pragma once

// How the form operations new beside the class's own find a form and its fields,
// tell what kind a field is, and word where it is for an error: "Field \"qty\" of
// form 1 of the page http://…".

#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/OleError.h>
#include <navorin/classlib/SysUtils.h>
#include <navorin/mshtml/HtmlDocument.h>
#include <navorin/mshtml/WebBrowser.h>

#include "page_automation/BrowserReads.h"

#include <cstdint>
#include <string>
#include <vector>

namespace navorin::detail {

inline classlib::UnicodeString Number(std::int64_t n) { return classlib::FromSystemCodePage(std::to_string(n)); }
inline classlib::UnicodeString Quoted(const classlib::UnicodeString& s) { return u"\"" + s + u"\""; }

// "a, b, c", each quoted; "none" for none.
inline classlib::UnicodeString QuotedList(const std::vector<classlib::UnicodeString>& items)
{
    if (items.empty()) return u"none";
    classlib::UnicodeString out;
    // Quoted adds two quote marks even to an empty item, so out is empty only before the first one
    // and the separator never goes missing: the items a and "" give "a", "".
    for (const classlib::UnicodeString& item : items) out += (out.empty() ? u"" : u", ") + Quoted(item);
    return out;
}

inline classlib::UnicodeString PageAddress(com::IWebBrowser2& browser)
{
    com::BSTR url;
    classlib::OleCheck(browser.get_LocationURL(&url));
    return url;
}

inline classlib::UnicodeString FormCount(std::int32_t count)
{
    return Number(count) + (count == 1 ? u" form" : u" forms");
}

// Any value but VARIANT_FALSE counts as on, so a 1 is accepted as well as VARIANT_TRUE, which is
// -1.
inline bool IsOn(com::VARIANT_BOOL b) { return b != com::VARIANT_FALSE; }
inline com::VARIANT_BOOL Flag(bool on) { return on ? com::VARIANT_TRUE : com::VARIANT_FALSE; }

template <typename I>
classlib::UnicodeString Read(I& from, com::HRESULT (I::*getter)(com::BSTR*))
{
    com::BSTR out;
    classlib::OleCheck((from.*getter)(&out));
    return out;
}

template <typename I>
bool ReadFlag(I& from, com::HRESULT (I::*getter)(com::VARIANT_BOOL*))
{
    com::VARIANT_BOOL out = com::VARIANT_FALSE;
    classlib::OleCheck((from.*getter)(&out));
    return IsOn(out);
}

// What a field is, as the messages name it and the operations choose by.
struct Kind {
    classlib::UnicodeString tag;   // "INPUT", "SELECT", "TEXTAREA", "BUTTON", ...
    classlib::UnicodeString type;  // the input's, select's or button's type; "" for others
};

// The element must not be null, since it is dereferenced at once. Query raises when a live element
// refuses an interface and gives null only for null, so its results here can be dereferenced
// unchecked.
inline Kind KindOf(const com::ComPtr<com::IHTMLElement>& element)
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

inline classlib::UnicodeString Described(const Kind& kind)
{
    if (kind.tag == u"INPUT") {
        if (kind.type == u"checkbox") return u"a checkbox";
        if (kind.type == u"radio") return u"a radio button";
        return u"an input of type " + kind.type;
    }
    if (kind.tag == u"SELECT") return kind.type == u"select-multiple" ? u"a multiple select" : u"a select";
    if (kind.tag == u"TEXTAREA") return u"a text area";
    // Buttons end here too, as "a BUTTON element", without their type.
    return u"a " + kind.tag + u" element";
}

inline bool IsSubmitButton(const Kind& kind)
{
    return (kind.tag == u"INPUT" && kind.type == u"submit") || (kind.tag == u"BUTTON" && kind.type == u"submit");
}

// One operation's form and the words that place it on its page.
class FormAt {
public:
    FormAt(com::IWebBrowser2* browser, int number) : number_(number)
    {
        // The null check comes before anything that reads the page, because the other messages ask
        // the browser for its address.
        if (!browser) throw classlib::Exception(u"Form " + Number(number) + u" not found: there is no browser control");
        browser_ = browser;
        const com::ComPtr<com::IHTMLElementCollection> forms = FormsOf(*browser);
        if (!forms)
            throw classlib::Exception(u"Form " + Number(number) + u" not found: the browser control shows no document");
        std::int32_t count = 0;
        classlib::OleCheck(forms->get_length(&count));
        // Numbers count from 0: with 2 forms, 0 and 1 are looked up, while -1 and 2 leave form_
        // null and end in the error below, "... has 2 forms".
        if (number >= 0 && number < count) {
            com::ComPtr<com::IDispatch> item;
            classlib::OleCheck(forms->item(com::VARIANT::I4(number), StrArg({}), &item));
            form_ = Query<com::IHTMLFormElement>(item);
        }
        if (!form_) {
            throw classlib::Exception(u"Form " + Number(number) + u" not found: the page " + PageAddress(*browser) +
                                      u" has " + FormCount(count));
        }
    }

    com::IHTMLFormElement& form() const { return *form_; }

    // "form 0 of the page http://…"
    classlib::UnicodeString where() const
    {
        // The address is read when the words are needed, not when the form was found, so wording
        // an error calls into the browser and may itself raise.
        return u"form " + Number(number_) + u" of the page " + PageAddress(*browser_);
    }
    // "Field "x" of form 0 of the page http://…"
    classlib::UnicodeString field(const classlib::UnicodeString& name) const
    {
        return u"Field " + Quoted(name) + u" of " + where();
    }

    // The field of that name or id; raises when there is none.
    com::ComPtr<com::IHTMLElement> fieldNamed(const classlib::UnicodeString& name) const
    {
        // The result is never null, so callers use it unchecked.
        com::ComPtr<com::IHTMLElement> element = FieldByName(*form_, name);
        if (!element) {
            throw classlib::Exception(u"Field " + Quoted(name) + u" not found: " + where() +
                                      u" has no field of that name or id");
        }
        return element;
    }

    // Call is the operation's name as the message shows it. Being noreturn, this lets callers go
    // on as if the kind were right.
    [[noreturn]] void wrongKind(const classlib::UnicodeString& name, const Kind& kind,
                                const classlib::UnicodeString& call) const
    {
        throw classlib::Exception(field(name) + u" is " + Described(kind) + u", which " + call + u" does not apply to");
    }

private:
    // Not counted: the caller must hold the browser for as long as this object is used. The form
    // below is counted.
    com::IWebBrowser2* browser_ = nullptr;
    int number_;
    com::ComPtr<com::IHTMLFormElement> form_;
};

// The field's name as the form sends it (an input's, select's, text area's or
// button's), else "".
inline classlib::UnicodeString SentName(const com::ComPtr<com::IHTMLElement>& element,
                                        const classlib::UnicodeString& tag)
{
    // The tag must be the element's own, as it picks the interface to query; a wrong one makes
    // Query raise.
    if (tag == u"INPUT") return Read(*Query<com::IHTMLInputElement>(element), &com::IHTMLInputElement::get_name);
    if (tag == u"SELECT") return Read(*Query<com::IHTMLSelectElement>(element), &com::IHTMLSelectElement::get_name);
    if (tag == u"TEXTAREA") {
        return Read(*Query<com::IHTMLTextAreaElement>(element), &com::IHTMLTextAreaElement::get_name);
    }
    if (tag == u"BUTTON") return Read(*Query<com::IHTMLButtonElement>(element), &com::IHTMLButtonElement::get_name);
    return {};
}

struct Radio {
    com::ComPtr<com::IHTMLInputElement2> input;
    classlib::UnicodeString value;
};

// The radio buttons of the group, in order; raises when no field bears the name or
// one that does is no radio button.
inline std::vector<Radio> RadioGroup(const FormAt& at, const classlib::UnicodeString& group,
                                     const classlib::UnicodeString& call)
{
    std::vector<Radio> radios;
    bool named = false;
    ForEachItem<com::IHTMLElement>(at.form(), StrArg({}), [&](const com::ComPtr<com::IHTMLElement>& element) {
        if (!element || TagName(*element) != u"INPUT") return true;
        // An empty group matches nothing; otherwise every unnamed input, whose name reads as "",
        // would belong to it. Ids are not compared.
        if (SentName(element, u"INPUT") != group || group.empty()) return true;
        named = true;
        const Kind kind = KindOf(element);
        // One checkbox sharing the name refuses the whole group, even after radio buttons were
        // gathered. Fields other than inputs were passed over above.
        if (kind.type != u"radio") at.wrongKind(group, kind, call);
        radios.push_back({Query<com::IHTMLInputElement2>(element),
                          Read(*Query<com::IHTMLInputElement>(element), &com::IHTMLInputElement::get_value)});
        return true;
    });
    // Each named input was either added or raised, so the list returned holds at least one button.
    if (!named) {
        throw classlib::Exception(u"Radio group " + Quoted(group) + u" not found: " + at.where() +
                                  u" has no radio button of that name");
    }
    return radios;
}

// Inside detail this name hides navorin::Option, the UTF-8 pair. Setting the option later does not
// update chosen.
struct Option {
    com::ComPtr<com::IHTMLOptionElement> option;
    classlib::UnicodeString value;
    classlib::UnicodeString label;
    bool chosen = false;
};

// Kind stays with the options so that a caller can tell a multiple select, type "select-multiple",
// from a single one.
struct Select {
    Kind kind;
    std::vector<Option> options;
};

inline Select SelectNamed(const FormAt& at, const classlib::UnicodeString& name, const classlib::UnicodeString& call)
{
    const com::ComPtr<com::IHTMLElement> element = at.fieldNamed(name);
    Select select{KindOf(element), {}};
    // Checked before the select's interface is queried, so that a wrong field gets a worded error
    // rather than a failed cast.
    if (select.kind.tag != u"SELECT") at.wrongKind(name, select.kind, call);
    com::ComPtr<com::IHTMLElementCollection> options;
    classlib::OleCheck(Query<com::IHTMLSelectElement2>(element)->get_options(&options));
    if (!options) return select;
    ForEachItem<com::IHTMLOptionElement>(*options, StrArg({}), [&](const com::ComPtr<com::IHTMLOptionElement>& option) {
        // An empty item is skipped, so positions in the list count only the options read.
        if (!option) return true;
        select.options.push_back({option, Read(*option, &com::IHTMLOptionElement::get_value),
                                  Read(*option, &com::IHTMLOptionElement::get_text),
                                  ReadFlag(*option, &com::IHTMLOptionElement::get_selected)});
        return true;
    });
    return select;
}

inline classlib::UnicodeString OptionsListed(const std::vector<Option>& options)
{
    classlib::UnicodeString out;
    // The value is quoted and the label is not: value 1 with label One gives "1" One.
    for (const Option& o : options) out += (out.empty() ? u"" : u", ") + Quoted(o.value) + u" " + o.label;
    return out.empty() ? classlib::UnicodeString(u"none") : out;
}

}  // namespace navorin::detail
