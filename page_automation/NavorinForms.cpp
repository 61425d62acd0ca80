// The operations a form needs beyond the class's own: checked states, radio groups,
// options, forms and fields found by name or id, submit buttons and clicks, and
// the links' texts. Unlike the class's own, each says what went wrong, and where.
#include <navorin/page_automation/Navorin.h>

#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/OleError.h>

#include "page_automation/BrowserReads.h"
#include "page_automation/FormFields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace navorin {

namespace {

using classlib::Exception;
using classlib::OleCheck;
using com::ComPtr;
using com::VARIANT;
using detail::Described;
using detail::Flag;
using detail::ForEachItem;
using detail::FormAt;
using detail::FormCount;
using detail::FormsOf;
using detail::HoldForTheCall;
using detail::IsSubmitButton;
using detail::Kind;
using detail::KindOf;
using detail::LinksOf;
using detail::Number;
using detail::Option;
using detail::OptionsListed;
using detail::PageAddress;
using detail::Query;
using detail::Quoted;
using detail::QuotedList;
using detail::Radio;
using detail::RadioGroup;
using detail::Read;
using detail::ReadAfresh;
using detail::ReadFlag;
using detail::Select;
using detail::SelectNamed;
using detail::SentName;
using detail::StrArg;
using detail::TagName;

// Clicks, and words a refusal of the page's as this operation's.
void Click(const ComPtr<com::IHTMLElement>& element, const UnicodeString& what)
{
    // The click runs the page's own handlers before it returns, so a failure can come from the
    // page as well as from the call.
    try {
        OleCheck(Query<com::IHTMLElement2>(element)->click());
    } catch (const classlib::EOleSysError& e) {
        // Only an exception raised on the page's side is reworded. Another code, such as a lost
        // connection, passes on unchanged with its type and error code, so that a caller can still
        // tell it apart.
        if (e.ErrorCode() != com::DISP_E_EXCEPTION) throw;
        throw Exception(u"Cannot click " + what + u": " + e.Message());
    }
}

// Works in three stages: match every choice to an option, write the differences, then read the
// page back. Since matching ends before the first write, an unknown choice throws with the select
// untouched. The call argument is the public method's name, passed on to SelectNamed.
void ChooseOptions(com::IWebBrowser2* browser, int formNumber, const UnicodeString& name,
                   const std::vector<UnicodeString>& choices, TOptionMatch by, const UnicodeString& call)
{
    const FormAt at(browser, formNumber);
    Select select = SelectNamed(at, name, call);
    // A single select takes exactly one choice, so an empty list is refused with "not 0". A
    // multiple select takes any number, and an empty list clears it.
    if (select.kind.type != u"select-multiple" && choices.size() != 1) {
        throw Exception(at.field(name) + u" is " + Described(select.kind) + u", which takes one choice, not " +
                        Number(static_cast<std::int64_t>(choices.size())));
    }
    // Runs parallel to select.options. With values a, b, c and choices c, a, c it becomes true,
    // false, true: order and repeats among the choices make no difference.
    std::vector<bool> wanted(select.options.size(), false);
    for (const UnicodeString& choice : choices) {
        std::size_t i = 0;
        // Stops at the first option that fits, so of two with the same value or label the earlier
        // is taken. Reaching the size means that none fits.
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
        // Options already chosen are skipped, judged by the state SelectNamed read before any
        // write.
        if (wanted[i] && !select.options[i].chosen) OleCheck(select.options[i].option->put_selected(com::VARIANT_TRUE));
    }
    if (select.kind.type == u"select-multiple") {
        for (std::size_t i = 0; i < select.options.size(); ++i) {
            if (!wanted[i] && select.options[i].chosen) {
                OleCheck(select.options[i].option->put_selected(com::VARIANT_FALSE));
            }
        }
    }
    // Asks the page again instead of trusting the writes, as a handler may have changed the
    // selection. The loop does not stop at the first difference because the error text lists
    // everything chosen.
    std::vector<UnicodeString> chosen;
    bool same = true;
    for (std::size_t i = 0; i < select.options.size(); ++i) {
        const bool on = ReadFlag(*select.options[i].option, &com::IHTMLOptionElement::get_selected);
        if (on) chosen.push_back(select.options[i].value);
        same = same && on == wanted[i];
    }
    if (!same) {
        // The chosen flags in select.options are never updated, so they still hold the state from
        // before the call, and writing them back undoes the change before the error is reported.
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
    // Must be read before the write, since it is what a refusal puts back.
    const UnicodeString before = Read(field, &Field::get_value);
    OleCheck(field.put_value(value));
    const UnicodeString readBack = Read(field, &Field::get_value);
    // The comparison is exact, so a field that merely normalizes its text counts as refusing it. A
    // single-line text field, for example, drops line breaks, so a value containing one reads back
    // different and is undone.
    if (readBack == value) return;
    OleCheck(field.put_value(before));
    throw Exception(at.field(name) + u" does not take the value " + Quoted(value) + u": it reads back " +
                    Quoted(readBack));
}

}  // namespace

// Gives the zero-based number that the other form methods take. With forms "search" and "login",
// "login" fails at position 0, matches at position 1 and returns 1. The first form whose id or
// name fits wins, and no match is an exception, never -1.
int TNavorin::WebFormNumber(const UnicodeString& NameOrId)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    if (!FWebBrowser)
        throw Exception(u"No form has the name or id " + Quoted(NameOrId) + u": there is no browser control");
    // There is no list of this object's to fill here, hence nullptr; the answer is the lambda's
    // return value.
    return ReadAfresh(nullptr, [&] {
        const ComPtr<com::IHTMLElementCollection> forms = FormsOf(*FWebBrowser);
        int found = -1;
        // Kept outside the search because the error below tells how many forms the page has.
        std::int32_t count = 0;
        if (forms) {
            OleCheck(forms->get_length(&count));
            int position = 0;
            ForEachItem<com::IHTMLFormElement>(*forms, VARIANT::I4(0), [&](const ComPtr<com::IHTMLFormElement>& form) {
                // Without the test for an empty string, asking for "" would match the first form
                // that has no id or no name.
                if (form && !NameOrId.empty()) {
                    const UnicodeString id = Read(*Query<com::IHTMLElement>(form), &com::IHTMLElement::get_id);
                    if (id == NameOrId || Read(*form, &com::IHTMLFormElement::get_name) == NameOrId) found = position;
                }
                // Counted for null items too, so that position stays equal to the item's index in
                // the collection, the number WebFormGet passes to item().
                ++position;
                return found < 0;
            });
        }
        // Kept apart from the next error so that a caller can tell a control without a document
        // from a page that lacks the form.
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

// The position counts each item of the form's collection, including those that have neither name
// nor id, and starts at 0. No match throws, so -1 does not reach the caller.
int TNavorin::WebFormFieldNumber(int FormNumber, const UnicodeString& NameOrId)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    return ReadAfresh(nullptr, [&] {
        const FormAt at(FWebBrowser, FormNumber);
        int found = -1;
        int position = 0;
        ForEachItem<com::IHTMLElement>(at.form(), StrArg({}), [&](const ComPtr<com::IHTMLElement>& element) {
            if (element && !NameOrId.empty()) {
                // The id is tried first, then the name; either is enough, and the first element
                // that fits ends the search.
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

// Sets the value as WebFormSetFieldValue does, but a missing field, an unsuitable kind or a value
// that does not stick is an error instead of being ignored.
void TNavorin::WebFormFillField(int FormNumber, const UnicodeString& FieldName, const UnicodeString& NewValue)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    const ComPtr<com::IHTMLElement> element = at.fieldNamed(FieldName);
    const Kind kind = KindOf(element);
    if (kind.tag == u"INPUT") {
        // In these types the value is not what a user fills in: for a checkbox or radio it is what
        // gets sent when checked, for a button its label, and a file field takes no path from
        // script. Other input types, such as text, password or hidden, go on to FillChecked. The
        // code after wrongKind counts on it not returning.
        for (const char16_t* refused : {u"checkbox", u"radio", u"file", u"submit", u"reset", u"button", u"image"}) {
            if (kind.type == refused) at.wrongKind(FieldName, kind, u"WebFormFillField");
        }
        FillChecked(at, FieldName, *Query<com::IHTMLInputElement>(element), NewValue);
    } else if (kind.tag == u"SELECT") {
        // Setting a select's value chooses the option that has it. A value no option has does not
        // read back, so FillChecked restores the former choice and throws.
        FillChecked(at, FieldName, *Query<com::IHTMLSelectElement>(element), NewValue);
    } else if (kind.tag == u"TEXTAREA") {
        FillChecked(at, FieldName, *Query<com::IHTMLTextAreaElement>(element), NewValue);
    } else {
        at.wrongKind(FieldName, kind, u"WebFormFillField");
    }
}

// For a radio button this is the state of the one element found by that name; WebFormRadioValue
// answers for the whole group.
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

// Takes checkboxes only. A radio button is turned off by choosing another of its group, which is
// WebFormChooseRadio's work.
void TNavorin::WebFormSetFieldChecked(int FormNumber, const UnicodeString& FieldName, bool Checked)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    const ComPtr<com::IHTMLElement> element = at.fieldNamed(FieldName);
    const Kind kind = KindOf(element);
    if (kind.type != u"checkbox") at.wrongKind(FieldName, kind, u"WebFormSetFieldChecked");
    const ComPtr<com::IHTMLInputElement2> input = Query<com::IHTMLInputElement2>(element);
    // Remembered so that a page which overrides the change gets its former state back before the
    // exception is thrown.
    const bool before = ReadFlag(*input, &com::IHTMLInputElement2::get_checked);
    OleCheck(input->put_checked(Flag(Checked)));
    if (ReadFlag(*input, &com::IHTMLInputElement2::get_checked) != Checked) {
        OleCheck(input->put_checked(Flag(before)));
        throw Exception(at.field(FieldName) + u" does not take being " + (Checked ? u"checked" : u"unchecked"));
    }
}

// Gives the value of the first checked button. An empty string means that none is checked, but a
// checked button whose value is empty looks the same.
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

// Takes the first button whose value equals Value exactly.
void TNavorin::WebFormChooseRadio(int FormNumber, const UnicodeString& GroupName, const UnicodeString& Value)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    const std::vector<Radio> radios = RadioGroup(at, GroupName, u"WebFormChooseRadio");
    std::vector<UnicodeString> values;
    for (const Radio& radio : radios) {
        // Values that do not fit are gathered on the way. The loop runs to its end only when none
        // fits, so the list in the final error is then complete.
        if (radio.value != Value) {
            values.push_back(radio.value);
            continue;
        }
        // Checking one button makes the browser uncheck the others of its group, so they need no
        // writes of their own.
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

// Fills two lists in step: entry i of both describes the same option. An option with value "de"
// and label "Germany" in first place gives Values[0] "de" and Labels[0] "Germany".
void TNavorin::WebFormFieldOptions(int FormNumber, const UnicodeString& FieldName, TStrings& Values, TStrings& Labels)
{
    // Compared by address: one list passed twice would end up with values and labels alternating
    // and no way to pair them by index.
    if (&Values == &Labels)
        throw Exception(u"WebFormFieldOptions needs one list for the values and another for the labels");
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const Select select = ReadAfresh(
        nullptr, [&] { return SelectNamed(FormAt(FWebBrowser, FormNumber), FieldName, u"WebFormFieldOptions"); });
    // Cleared only after the select has been read whole, so a missing form or field throws with
    // the caller's lists as they were.
    Values.Clear();
    Labels.Clear();
    for (const Option& o : select.options) {
        Values.Add(o.value);
        Labels.Add(o.label);
    }
}

// Gives the values in the order of the options, not in the order they were chosen. A select with
// nothing chosen leaves the list empty, which is no error.
void TNavorin::WebFormFieldChosen(int FormNumber, const UnicodeString& FieldName, TStrings& Values)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const Select select = ReadAfresh(
        nullptr, [&] { return SelectNamed(FormAt(FWebBrowser, FormNumber), FieldName, u"WebFormFieldChosen"); });
    Values.Clear();
    for (const Option& o : select.options) {
        // Uses the flags SelectNamed read along with the options, so the page is not asked again
        // for each one.
        if (o.chosen) Values.Add(o.value);
    }
}

// Wraps the one choice in a vector, so a multiple select ends with just this option chosen and its
// others are cleared.
void TNavorin::WebFormChooseOption(int FormNumber, const UnicodeString& FieldName, const UnicodeString& Choice,
                                   TOptionMatch By)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    ChooseOptions(FWebBrowser, FormNumber, FieldName, {Choice}, By, u"WebFormChooseOption");
}

// The choices replace the current selection rather than add to it: an option chosen before and not
// listed is turned off.
void TNavorin::WebFormChooseOptions(int FormNumber, const UnicodeString& FieldName, const TStrings& Choices,
                                    TOptionMatch By)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    // ChooseOptions works on a vector, so the strings are copied out of the list before the page
    // is read or changed.
    std::vector<UnicodeString> choices;
    choices.reserve(static_cast<std::size_t>(Choices.Count()));
    for (int i = 0; i < Choices.Count(); ++i) choices.push_back(Choices[i]);
    ChooseOptions(FWebBrowser, FormNumber, FieldName, choices, By, u"WebFormChooseOptions");
}

// Looks for the button in two passes: by name or id over the whole form, then by label. If the
// first button is labelled "Save" and the second is named "Save", the second is clicked, although
// the first comes earlier.
void TNavorin::WebFormSubmitWith(int FormNumber, const UnicodeString& ButtonName)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    struct Button {
        ComPtr<com::IHTMLElement> element;
        Kind kind;
    };
    // Collects the submit buttons passed on the way, so that the label pass need not walk the form
    // again. A match by name cuts the collection short, but then it is no longer used.
    std::vector<Button> buttons;
    ComPtr<com::IHTMLElement> chosen;
    ForEachItem<com::IHTMLElement>(at.form(), StrArg({}), [&](const ComPtr<com::IHTMLElement>& element) {
        if (!element) return true;
        const UnicodeString tag = TagName(*element);
        // Settled by tag first, so that KindOf is asked only about elements that could be a submit
        // button.
        if (tag != u"INPUT" && tag != u"BUTTON") return true;
        const Kind kind = KindOf(element);
        if (!IsSubmitButton(kind)) return true;
        buttons.push_back({element, kind});
        // The test for an empty string keeps a button without a name or id from matching an empty
        // ButtonName.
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
            // An INPUT shows its value as its label, whereas a BUTTON shows the text inside it, so
            // each needs its own getter.
            const UnicodeString label = b.kind.tag == u"INPUT" ? Read(*Query<com::IHTMLInputElement>(b.element),
                                                                      &com::IHTMLInputElement::get_value)
                                                               : Read(*b.element, &com::IHTMLElement::get_innerText);
            // The first fitting label is kept, while the loop goes on gathering labels for the
            // error that follows when none fits.
            if (!chosen && label == ButtonName) chosen = b.element;
            labels.push_back(label);
        }
    }
    if (!chosen) {
        throw Exception(u"Submit button " + Quoted(ButtonName) + u" not found: " + at.where() +
                        u" has none of that name, id or label (its submit buttons: " + QuotedList(labels) + u")");
    }
    // A real click makes the browser send this button's name and value with the form and run the
    // page's click and submit handlers, which submit() on the form would skip.
    Click(chosen, u"submit button " + Quoted(ButtonName) + u" of " + at.where());
}

// Takes a field of any kind, without a check of its type; what the click does, such as toggling a
// checkbox, is up to the page.
void TNavorin::WebFormClick(int FormNumber, const UnicodeString& FieldName)
{
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    const FormAt at(FWebBrowser, FormNumber);
    Click(at.fieldNamed(FieldName), u"field " + Quoted(FieldName) + u" of " + at.where());
}

// Fills the links' addresses and texts side by side, so that Texts[i] belongs to FLinks entry i.
// The pairing lasts until FLinks is next filled or cleared, since WebLinks and Clear do not know
// of Texts.
void TNavorin::WebLinkTexts(TStrings& Texts)
{
    // With the same list for both, addresses and texts would be mixed in one sequence.
    if (&Texts == FLinks.get()) throw Exception(u"WebLinkTexts needs a list of its own for the texts, not Links");
    const ComPtr<com::IWebBrowser2> held = HoldForTheCall(FWebBrowser);
    // With no control both lists keep what they held.
    if (!FWebBrowser) return;
    ReadAfresh(FLinks.get(), [&] {
        FLinks->Clear();
        // ReadAfresh is given only FLinks, so Texts is emptied inside the read, together with
        // FLinks, and the two start level whenever the read begins.
        Texts.Clear();
        const ComPtr<com::IHTMLElementCollection> links = LinksOf(*FWebBrowser);
        if (!links) return;
        ForEachItem<com::IHTMLElement>(*links, StrArg({}), [&](const ComPtr<com::IHTMLElement>& link) {
            if (!link) return true;
            // Both strings are read before either is added: a read that throws then leaves the two
            // lists equally long.
            const UnicodeString address = Read(*link, &com::IHTMLElement::toString);
            const UnicodeString text = Read(*link, &com::IHTMLElement::get_innerText);
            FLinks->Add(address);
            Texts.Add(text);
            return true;
        });
    });
}

}  // namespace navorin
